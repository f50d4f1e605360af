#include "src/prometheus/discovery.h"

#include <chrono>
#include <memory>
#include <optional>

#include "logging/logger.h"
#include "logging/progress.h"
#include "src/prometheus/discovery_text.h"
#include "utils/catalog.h"

namespace prometheus {

using platform::ErrorKind;
using platform::TResult;

namespace {

// 0:07, 12:30, 1:02:03.
std::string Elapsed(std::chrono::steady_clock::duration length) {
  const long seconds = static_cast<long>(std::chrono::duration_cast<std::chrono::seconds>(length).count());
  const auto two = [](long n) { return std::string(n < 10 ? "0" : "") + std::to_string(n); };
  const std::string minutes =
      seconds >= 3600 ? std::to_string(seconds / 3600) + ":" + two(seconds / 60 % 60) : std::to_string(seconds / 60);
  return minutes + ":" + two(seconds % 60);
}

// The report file as nmap writes it, read as it grows (nmap writes each host when it is done
// with it): the complete lines that came since the last look.
class TReportReader {
 public:
  TReportReader(platform::TDisk& disk, std::string path) : disk_(disk), path_(std::move(path)) {}

  // The addresses of the "Status: Up" lines that came; at the end, a last line without a
  // newline too.
  TResult<std::vector<std::string>> Read(bool end) {
    if (!reader_) {
      TRY_VALUE(reader_, disk_.Open(path_).As(ErrorKind::ReadFile, T("read temp file"), path_));
    }
    for (char chunk[65536];;) {
      TRY_VALUE(const size_t n, reader_->Read(chunk, sizeof chunk).As(ErrorKind::ReadFile, T("read temp file"), path_));
      if (n == 0) break;
      rest_.append(chunk, n);
    }
    std::vector<std::string> hosts;
    size_t from = 0;
    for (size_t nl; (nl = rest_.find('\n', from)) != std::string::npos; from = nl + 1) {
      if (auto up = UpHost(std::string_view(rest_).substr(from, nl - from))) hosts.push_back(std::move(*up));
    }
    rest_.erase(0, from);
    if (end && !rest_.empty()) {
      if (auto up = UpHost(rest_)) hosts.push_back(std::move(*up));
      rest_.clear();
    }
    return hosts;
  }

 private:
  platform::TDisk& disk_;
  std::string path_;
  std::unique_ptr<platform::TFileReader> reader_;
  std::string rest_;  // a line not yet complete
};

// One target's scan: its hosts handed to watch as they come. On a terminal, the target, the
// time so far, nmap's own percentage of its current phase and what watch adds stand on the
// progress line while it runs.
TResult<> Scan(platform::TPlatform& host, const std::string& report, const std::string& target, uint16_t port,
               const TScanWatch& watch, std::vector<std::string>& hosts) {
  logging::Alert({std::nullopt, "debug", T("scanning") + ": " + target});
  logging::TProgress progress;
  const auto start = std::chrono::steady_clock::now();
  std::string stage;
  const auto show = [&] {
    const std::string beside = watch.Beside ? watch.Beside() : "";
    progress.Show(T("scanning") + " " + target + ": " + Elapsed(std::chrono::steady_clock::now() - start) + stage +
                  (beside.empty() ? "" : "; " + beside));
  };
  show();
  TReportReader reader(host.Changes, report);
  std::optional<platform::TError> failed;  // the first failure of the work beside the scan
  const auto hand = [&](bool end) {
    auto read = reader.Read(end);
    if (!read) failed = read.error();
    for (std::string& address : read ? *read : std::vector<std::string>{}) {
      hosts.push_back(address);
      if (auto taken = watch.Found(address); !taken && !failed) failed = taken.error();
    }
    if (auto ticked = watch.Tick(); !ticked && !failed) failed = ticked.error();
    show();
  };
  const bool stats = logging::ProgressShown();
  auto scanned = host.Commands.QueryLines(
      nmap::Scan(report, target, port, stats),
      [&](std::string_view line) {
        if (const auto at = ScanStage(line)) stage = ", " + at->Phase + " " + at->Percent + "%";
      },
      [&] {
        if (!failed) hand(false);
      });
  TRY(std::move(scanned).As(ErrorKind::Command, T("exec nmap")));
  if (!failed) hand(true);
  if (failed) return platform::Fail(*failed);
  return {};
}

}  // namespace

TResult<std::vector<std::string>> DiscoverNodes(const TScanPlan& scan, platform::TPlatform& host,
                                                const TScanWatch& watch) {
  std::vector<std::string> hosts;
  for (const auto& target : scan.Targets) {
    // A fresh report file of our own for each scan, so that no one else's file is read or
    // overwritten and the reading of one never sees another scan's report. A file that could
    // not be made has no name: the message names the pattern it would have had.
    const std::string prefix = "/tmp/tmp";
    TRY_VALUE(const std::string report,
              host.Changes.MakeTempFile(prefix).As(ErrorKind::WriteFile, T("making temp file"), prefix + ".*"));
    TRY(Scan(host, report, target, scan.Port, watch, hosts));
    // Read to its end; one that cannot go now goes with the run's temporaries.
    std::ignore = host.Changes.RemoveAll(report);
  }
  return hosts;
}

}  // namespace prometheus
