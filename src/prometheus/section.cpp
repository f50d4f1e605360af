#include "src/prometheus/section.h"

#include "platform/services.h"
#include "src/prometheus/default_config.h"
#include "src/prometheus/discovery.h"
#include "src/prometheus/jobs.h"
#include "src/prometheus/paths.h"
#include "src/programs.h"
#include "utils/catalog.h"

namespace prometheus {

TStatus PrometheusSection(Mode mode, const TOptions& options, platform::TPlatform& host) {
  LogEntering(": PROMETHEUS");
  if (mode == Mode::Configure) {
    // Without curl every probe would fail, and each host would be skipped without a word.
    TRY(RequirePrograms(host.Commands, {{"nmap", "nmap"}, {"curl", "curl"}}));
    std::vector<std::string> hosts;
    TRY(DiscoverNodes(options, host, hosts));
    TRY(AddScrapeJobs(hosts, options.Port, host));
  } else {
    TRY(ErrorCheck(platform::MakeFile(host.Disk, kPrometheusConfig, DefaultConfig()),
                   T("making file") + ": " + kPrometheusConfig, ExitCode::WriteFile));
  }
  return ErrorCheck(platform::Systemctl(host.Commands, "restart", "prometheus").second, T("exec restart prometheus"),
                    ExitCode::Command);
}

}  // namespace prometheus
