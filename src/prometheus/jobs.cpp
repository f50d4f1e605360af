#include "src/prometheus/jobs.h"

#include "logging/logger.h"
#include "src/prometheus/config_text.h"
#include "src/prometheus/paths.h"
#include "src/prometheus/probe_text.h"
#include "utils/catalog.h"

namespace prometheus {

namespace {

TStatus BlackListedNow(platform::TDisk& disk, const std::string& address, bool& listed) {
  listed = false;
  auto [st, statErr] = disk.Stat(kBlackList);
  if (statErr || st.Type == platform::Kind::Absent) return std::nullopt;
  std::string text;
  TRY(ErrorCheck(disk.Read(kBlackList, text), T("read file") + ": " + kBlackList, ExitCode::ReadFile));
  listed = BlackListed(text, address);
  return std::nullopt;
}

}  // namespace

TStatus AddScrapeJobs(const std::vector<std::string>& hosts, const std::string& port, platform::TPlatform& host) {
  std::string config;
  TRY(ErrorCheck(host.Disk.Read(kPrometheusConfig, config), T("read file") + ": " + kPrometheusConfig,
                 ExitCode::ReadFile));
  // What the file held before this run, plus what this run added.
  std::set<std::string> present = ScrapeTargetHosts(config);
  std::set<std::string> taken = JobNames(config);

  for (const auto& address : hosts) {
    if (present.count(address)) {
      logging::Alert({std::nullopt, "debug", T("already exist") + ": " + address});
      continue;
    }
    bool listed = false;
    TRY(BlackListedNow(host.Disk, address, listed));
    if (listed) {
      logging::Alert({std::nullopt, "debug", Tf("skip IP: %s", address)});
      continue;
    }
    const std::string target = address + ":" + port;
    if (auto err = host.Commands.Query(ProbeCommand(target)).second) {
      logging::Alert({err, "debug", T("exec curl") + " ip: " + target});
      continue;
    }
    const std::string name = JobNameFor(address, taken);
    utils::Error writeErr;
    std::string next = InsertJobEntry(config, JobEntry(name, target), writeErr);
    if (!next.empty() && next.back() != '\n') next += '\n';
    if (!writeErr) writeErr = host.Disk.Write(kPrometheusConfig, next);
    TRY(ErrorCheck(writeErr, T("making file") + ": " + kPrometheusConfig, ExitCode::WriteFile));
    config = std::move(next);
    present.insert(address);
    taken.insert(name);
  }
  return std::nullopt;
}

}  // namespace prometheus
