#include "src/prometheus/jobs.h"

#include <filesystem>

#include "logging/logger.h"
#include "logging/shell.h"
#include "src/errorCheck/errorCheck.h"
#include "src/prometheus/config_text.h"
#include "src/prometheus/paths.h"
#include "src/prometheus/probe_text.h"
#include "utils/catalog.h"
#include "utils/files.h"

namespace {

bool BlackListedNow(const std::string& address) {
  std::error_code ec;
  if (!std::filesystem::exists(kBlackList, ec)) return false;
  std::string text;
  ErrorCheck(ReadFile(kBlackList, text), T("read file") + ": " + kBlackList, 6);
  return BlackListed(text, address);
}

// The writer adds the final newline itself.
Error WriteConfig(const std::string& text) {
  if (!text.empty() && text.back() == '\n') return MakeFile(kPrometheusConfig, text.substr(0, text.size() - 1));
  return MakeFile(kPrometheusConfig, text);
}

}  // namespace

void AddScrapeJobs(const std::vector<std::string>& hosts, const std::string& port) {
  std::string config;
  ErrorCheck(ReadFile(kPrometheusConfig, config), T("read file") + ": " + kPrometheusConfig, 6);
  // What the file held before this run, plus what this run added.
  std::set<std::string> present = ScrapeTargetHosts(config);
  std::set<std::string> taken = JobNames(config);

  for (const auto& address : hosts) {
    if (present.count(address)) {
      tlog::Alert(TlogAlert{std::nullopt, "debug", T("already exist") + ": " + address});
      continue;
    }
    if (BlackListedNow(address)) {
      tlog::Alert(TlogAlert{std::nullopt, "debug", T("skip IP: " + address)});
      continue;
    }
    std::string target = address + ":" + port;
    auto [answer, err] = tshell::Exec(ProbeCommand(target));
    if (err) {
      tlog::Alert(TlogAlert{err, "debug", T("exec curl") + " ip: " + target});
      continue;
    }
    std::string name = JobNameFor(address, taken);
    Error writeErr;
    std::string next = InsertJobEntry(config, JobEntry(name, target), writeErr);
    if (!writeErr) writeErr = WriteConfig(next);
    ErrorCheck(writeErr, T("making file") + ": " + kPrometheusConfig, 9);
    config = std::move(next);
    present.insert(address);
    taken.insert(name);
  }
}
