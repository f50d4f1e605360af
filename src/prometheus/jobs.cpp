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

TStatus AddScrapeJobs(const std::vector<std::string>& hosts, const std::string& port, platform::TPlatform& host,
                      const std::string& config, std::string& next) {
  // What the file holds, plus what this run adds.
  auto [present, hostsErr] = ScrapeTargets(config);
  auto [taken, namesErr] = JobNames(config);
  if (!hostsErr) hostsErr = namesErr;
  TRY(ErrorCheck(hostsErr, T("read file") + ": " + kPrometheusConfig, ExitCode::ReadFile));

  std::vector<std::string> entries;
  for (const auto& address : hosts) {
    const std::string target = address + ":" + port;
    if (present.count(target)) {
      logging::Alert({std::nullopt, "debug", T("already exist") + ": " + address});
      continue;
    }
    bool listed = false;
    TRY(BlackListedNow(host.Disk, address, listed));
    if (listed) {
      logging::Alert({std::nullopt, "debug", Tf("skip IP: %s", address)});
      continue;
    }
    if (auto err = host.Commands.Query(ProbeCommand(target)).second) {
      logging::Alert({err, "debug", T("exec curl") + " ip: " + target});
      continue;
    }
    const std::string name = JobNameFor(address, taken);
    entries.push_back(JobEntry(name, target));
    present.insert(target);
    taken.insert(name);
  }
  if (entries.empty()) {
    next = config;
    return std::nullopt;
  }
  utils::Error err;
  next = InsertJobEntries(config, entries, err);
  return ErrorCheck(err, T("making file") + ": " + kPrometheusConfig, ExitCode::WriteFile);
}

}  // namespace prometheus
