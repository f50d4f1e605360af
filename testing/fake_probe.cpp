#include "testing/fake_probe.h"

#include <re2/re2.h>

#include <algorithm>
#include <iterator>

namespace prometheus {

TFakeProbe::TFakeProbe(platform::TRecordingCommands& commands, platform::TDisk& disk) : disk_(disk) {
  commands.On("curl --parallel", [this](const platform::TCommand& command) { return Answer(command); });
}

void TFakeProbe::Silent(const std::string& address, int exitCode) { silent_[address] = exitCode; }

platform::TOutcome TFakeProbe::Answer(const platform::TCommand& command) {
  static const RE2 url(R"re((?m)^url = "(http://(([0-9.]+):[0-9]+)/metrics)"$)re");
  // curl reads its URLs from the file after --config; without one it cannot read them (26).
  const auto config = std::find(command.Argv.begin(), command.Argv.end(), "--config");
  if (config == command.Argv.end() || std::next(config) == command.Argv.end()) return {"", "exit status 26"};
  const auto read = disk_.Read(*std::next(config));
  if (!read) return {"", "exit status 26"};
  const std::string& list = *read;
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
  if (status == 0) return {output};
  return {output, "exit status " + std::to_string(status)};
}

}  // namespace prometheus
