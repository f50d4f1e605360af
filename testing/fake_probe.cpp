#include "testing/fake_probe.h"

#include <re2/re2.h>

#include <algorithm>

namespace prometheus {

TFakeProbe::TFakeProbe(platform::TRecordingCommands& commands, platform::TDisk& disk) : disk_(disk) {
  commands.On("curl --parallel ", [this](const std::string& command) { return Answer(command); });
}

void TFakeProbe::Silent(const std::string& address, int exitCode) { silent_[address] = exitCode; }

platform::TCommandResult TFakeProbe::Answer(const std::string& command) {
  static const RE2 config(R"(--config '([^']*)')");
  static const RE2 url(R"re((?m)^url = "(http://(([0-9.]+):[0-9]+)/metrics)"$)re");
  std::string file, list;
  if (!RE2::PartialMatch(command, config, &file) || disk_.Read(file, list)) return {"", "exit status 26"};
  std::vector<std::string> lines;
  std::vector<std::string>& targets = probes_.emplace_back();
  int status = 0;
  re2::StringPiece rest(list);
  std::string whole, target, address;
  while (RE2::FindAndConsume(&rest, url, &whole, &target, &address)) {
    targets.push_back(target);
    const auto silent = silent_.find(address);
    const int code = silent == silent_.end() ? 0 : silent->second;
    if (code != 0) status = code;
    lines.push_back(std::to_string(code) + " " + whole);
  }
  if (reverse_) std::reverse(lines.begin(), lines.end());
  std::string output;
  for (const std::string& line : lines) output += line + "\n";
  if (!output.empty()) output.pop_back();  // trimmed, as the runner gives it
  if (status == 0) return {output, std::nullopt};
  return {output, "exit status " + std::to_string(status)};
}

}  // namespace prometheus
