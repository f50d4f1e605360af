#include "src/prometheus/discovery.h"

#include <chrono>

#include "logging/logger.h"
#include "logging/progress.h"
#include "src/prometheus/discovery_text.h"
#include "utils/catalog.h"

namespace prometheus {

namespace {

// 0:07, 12:30, 1:02:03.
std::string Elapsed(std::chrono::steady_clock::duration length) {
  const long seconds = static_cast<long>(std::chrono::duration_cast<std::chrono::seconds>(length).count());
  const auto two = [](long n) { return std::string(n < 10 ? "0" : "") + std::to_string(n); };
  const std::string minutes =
      seconds >= 3600 ? std::to_string(seconds / 3600) + ":" + two(seconds / 60 % 60) : std::to_string(seconds / 60);
  return minutes + ":" + two(seconds % 60);
}

// One nmap run; on a terminal, the target, the time so far and nmap's own percentage of its
// current phase stand on the progress line while it runs.
platform::TResult<std::string> Scan(platform::TCommands& commands, const std::string& report, const std::string& target,
                                    uint16_t port) {
  logging::Alert({std::nullopt, "debug", T("scanning") + ": " + target});
  logging::TProgress progress;
  const auto start = std::chrono::steady_clock::now();
  const auto show = [&](const std::string& stage) {
    progress.Show(T("scanning") + " " + target + ": " + Elapsed(std::chrono::steady_clock::now() - start) + stage);
  };
  show("");
  const bool stats = logging::ProgressShown();
  return commands.QueryLines(nmap::Scan(report, target, port, stats), [&](std::string_view line) {
    if (const auto stage = ScanStage(line)) show(", " + stage->Phase + " " + stage->Percent + "%");
  });
}

}  // namespace

platform::TResult<std::vector<std::string>> DiscoverNodes(const TScanPlan& scan, platform::TPlatform& host) {
  using platform::ErrorKind;
  std::vector<std::string> hosts;
  // A fresh report file of our own, so that no one else's file is read or overwritten.
  // A file that could not be made has no name: the message names the pattern it would have had.
  const std::string prefix = "/tmp/tmp";
  TRY_VALUE(const std::string report,
            host.Changes.MakeTempFile(prefix).As(ErrorKind::WriteFile, T("making temp file"), prefix + ".*"));
  for (const auto& target : scan.Targets) {
    TRY(Scan(host.Commands, report, target, scan.Port).As(ErrorKind::Command, T("exec nmap")));
    TRY_VALUE(const std::string text,
              host.Changes.Read(report).As(ErrorKind::ReadFile, T("read temp file"), report));
    for (auto& found : UpHosts(text)) hosts.push_back(std::move(found));
  }
  return hosts;
}

}  // namespace prometheus
