#include "src/prometheus/discovery.h"

#include "src/prometheus/discovery_text.h"
#include "utils/catalog.h"

namespace prometheus {

namespace {

TStatus ScanTargets(const TOptions& options, platform::TDisk& disk, std::vector<std::string>& targets) {
  // -n is taken like a settings file of one line: blanks around it dropped, nothing when blank.
  if (options.SettingsFile.empty()) {
    targets = SettingsTargets(options.Network);
    return std::nullopt;
  }
  std::string text;
  TRY(ErrorCheck(disk.Read(options.SettingsFile, text), T("read file") + ": " + options.SettingsFile,
                 ExitCode::ReadFile));
  targets = SettingsTargets(text);
  return std::nullopt;
}

}  // namespace

TStatus DiscoverNodes(const TOptions& options, platform::TPlatform& host, std::vector<std::string>& hosts) {
  std::vector<std::string> targets;
  TRY(ScanTargets(options, host.Disk, targets));
  // A fresh report file of our own, so that no one else's file is read or overwritten.
  // A file that could not be made has no name: the message names the pattern it would have had.
  const std::string prefix = "/tmp/tmp";
  auto [report, madeErr] = host.Disk.MakeTempFile(prefix);
  TRY(ErrorCheck(madeErr, T("making temp file") + ": " + prefix + ".*", ExitCode::WriteFile));
  for (const auto& target : targets) {
    TRY(ErrorCheck(host.Commands.Query(ScanCommand(report, target, options.Port)).second, T("exec nmap"),
                   ExitCode::Command));
    std::string text;
    TRY(ErrorCheck(host.Disk.Read(report, text), T("read temp file") + ": " + report, ExitCode::ReadFile));
    for (auto& found : UpHosts(text)) hosts.push_back(std::move(found));
  }
  return std::nullopt;
}

}  // namespace prometheus
