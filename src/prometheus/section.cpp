// The Prometheus section: configure adds scrape jobs for the nodes found, unconfigure
// restores the default configuration; both restart the server.
#include "src/section.h"

#include "logging/shell.h"
#include "src/errorCheck/errorCheck.h"
#include "src/prometheus/default_config.h"
#include "src/prometheus/discovery.h"
#include "src/prometheus/jobs.h"
#include "src/prometheus/paths.h"
#include "utils/catalog.h"
#include "utils/files.h"

void PrometheusSection(Mode mode, const TOptions& options) {
  LogEntering(": PROMETHEUS");
  if (mode == Mode::Configure) {
    AddScrapeJobs(DiscoverNodes(options), options.Port);
  } else {
    ErrorCheck(MakeFile(kPrometheusConfig, DefaultConfig()), T("making file") + ": " + kPrometheusConfig, 9);
  }
  auto [out, err] = tshell::Exec("systemctl restart prometheus");
  ErrorCheck(err, T("exec restart prometheus"), 21);
}
