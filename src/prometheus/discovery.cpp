#include "src/prometheus/discovery.h"

#include <unistd.h>

#include <cstdio>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "logging/shell.h"
#include "src/errorCheck/errorCheck.h"
#include "src/prometheus/discovery_text.h"
#include "utils/catalog.h"
#include "utils/files.h"

namespace {

std::vector<std::string> ScanTargets(const TOptions& options) {
  // -n is taken like a settings file of one line: blanks around it dropped, nothing when blank.
  if (options.SettingsFile.empty()) return SettingsTargets(options.Network);
  std::string text;
  ErrorCheck(ReadFile(options.SettingsFile, text), T("read file") + ": " + options.SettingsFile, 6);
  return SettingsTargets(text);
}

// A fresh report file of our own, so that no one else's file is read or overwritten.
std::string MakeReportFile() {
  char name[] = "/tmp/tmp.XXXXXXXXXX";
  int fd = mkstemp(name);  // exclusive, 0600
  if (fd < 0) ErrorCheck(Error(std::strerror(errno)), T("making temp file") + ": ", 9);
  close(fd);
  std::string file = name;
  RegisterCleanup([file] { unlink(file.c_str()); });
  return file;
}

}  // namespace

std::vector<std::string> DiscoverNodes(const TOptions& options) {
  std::vector<std::string> targets = ScanTargets(options);
  std::string report = MakeReportFile();
  std::vector<std::string> hosts;
  for (const auto& target : targets) {
    auto [out, err] = tshell::Exec(ScanCommand(report, target, options.Port));
    ErrorCheck(err, T("exec nmap"), 21);
    std::string text;
    ErrorCheck(ReadFile(report, text), T("read temp file") + ": " + report, 6);
    for (auto& host : UpHosts(text)) hosts.push_back(std::move(host));
  }
  return hosts;
}
