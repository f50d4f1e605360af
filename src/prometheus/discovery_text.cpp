#include "src/prometheus/discovery_text.h"

#include <re2/re2.h>

#include <algorithm>

namespace prometheus {

std::vector<TSettingsLine> SettingsLines(const std::string& text) {
  std::vector<TSettingsLine> lines;
  size_t pos = 0;
  for (size_t number = 1; pos <= text.size(); ++number) {
    size_t nl = text.find('\n', pos);
    if (nl == std::string::npos) nl = text.size();
    std::string line = text.substr(pos, nl - pos);
    // Blanks around a target were word separators of the shell before targets were quoted.
    size_t first = line.find_first_not_of(" \t\r\v\f");
    if (first != std::string::npos && line[first] != '#') {
      size_t last = line.find_last_not_of(" \t\r\v\f");
      lines.push_back({number, line.substr(first, last - first + 1)});
    }
    pos = nl + 1;
  }
  return lines;
}

std::vector<std::string> SettingsTargets(const std::string& text) {
  std::vector<std::string> targets;
  for (auto& line : SettingsLines(text)) targets.push_back(std::move(line.Target));
  return targets;
}

namespace nmap {

platform::TCommand Scan(const std::string& file, const std::string& target, uint16_t port, bool stats) {
  platform::TCommand scan{{"nmap", "--open", "-oG", file, target, "-p", std::to_string(port)}};
  if (stats) scan.Argv.insert(scan.Argv.end(), {"--stats-every", "1s"});
  return scan;
}

}  // namespace nmap

std::optional<TScanStage> ScanStage(std::string_view line) {
  static const RE2 timing(R"(^(\S.*?) Timing: About ([0-9]+(?:\.[0-9]+)?)% done)");
  TScanStage stage;
  if (!RE2::PartialMatch(re2::StringPiece(line.data(), line.size()), timing, &stage.Phase, &stage.Percent)) {
    return std::nullopt;
  }
  return stage;
}

std::optional<std::string> UpHost(std::string_view line) {
  static const RE2 address(R"((\d+\.\d+\.\d+\.\d+))");
  const re2::StringPiece text(line.data(), line.size());
  if (text.find("Status: Up") == re2::StringPiece::npos) return std::nullopt;
  std::string host;
  // A line without a dotted address (an IPv6 host) names no node to scrape.
  if (!RE2::PartialMatch(text, address, &host)) return std::nullopt;
  return host;
}

std::vector<std::string> UpHosts(const std::string& report) {
  std::vector<std::string> hosts;
  size_t pos = 0;
  while (pos < report.size()) {
    const size_t nl = std::min(report.find('\n', pos), report.size());
    if (auto host = UpHost(std::string_view(report).substr(pos, nl - pos))) hosts.push_back(std::move(*host));
    pos = nl + 1;
  }
  return hosts;
}

}  // namespace prometheus
