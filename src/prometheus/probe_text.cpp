#include "src/prometheus/probe_text.h"

#include <re2/re2.h>


namespace prometheus {

bool BlackListed(const std::string& blackList, const std::string& address) {
  // Every run of digits and dots is a candidate; dots that end a sentence are not part of it.
  static const RE2 run(R"(([0-9.]+))");
  re2::StringPiece rest(blackList);
  std::string token;
  while (RE2::FindAndConsume(&rest, run, &token)) {
    size_t first = token.find_first_not_of('.');
    if (first == std::string::npos) continue;
    size_t last = token.find_last_not_of('.');
    if (token.compare(first, last - first + 1, address) == 0 && last - first + 1 == address.size()) return true;
  }
  return false;
}

std::string MetricsUrl(const std::string& target) { return "http://" + target + "/metrics"; }

std::string ProbeList(const std::vector<std::string>& urls) {
  std::string list;
  for (const std::string& url : urls) {
    // Within quotes curl's settings file knows these escapes; a value stays on its line.
    std::string quoted;
    for (char c : url) {
      switch (c) {
        case '"': quoted += "\\\""; break;
        case '\\': quoted += "\\\\"; break;
        case '\n': quoted += "\\n"; break;
        case '\r': quoted += "\\r"; break;
        case '\t': quoted += "\\t"; break;
        case '\v': quoted += "\\v"; break;
        default: quoted += c;
      }
    }
    list += "url = \"" + quoted + "\"\noutput = \"/dev/null\"\n";
  }
  return list;
}

namespace curl {

platform::TCommand Probe(const std::string& listFile) {
  // The URLs come from a file, so that no number of hosts outgrows the command line. A proxy
  // in root's environment would answer for every host. --silent leaves the meter of parallel
  // transfers on. The lines go to curl's error output, which writes each at once, so they can
  // be counted while curl runs.
  return {{"curl", "--parallel", "--parallel-immediate", "--parallel-max", "64", "--noproxy", "*", "--silent",
           "--no-progress-meter", "--max-time", "1", "--write-out", "%{stderr}%{exitcode} %{url}\\n", "--config",
           listFile},
          true};
}

}  // namespace curl

std::optional<TProbeAnswer> ProbeAnswer(std::string_view line) {
  static const RE2 answer(R"(([0-9]{1,3}) (\S+))");
  TProbeAnswer parsed;
  if (!RE2::FullMatch(re2::StringPiece(line.data(), line.size()), answer, &parsed.ExitCode, &parsed.Url)) {
    return std::nullopt;
  }
  return parsed;
}

std::string JobNameFor(const std::string& address, const std::set<std::string>& taken) {
  std::string last = address.substr(address.rfind('.') + 1);
  std::string name = "node_" + last;
  if (!taken.count(name)) return name;
  std::string whole = address;
  for (char& c : whole) {
    if (c == '.') c = '_';
  }
  name = "node_" + whole;
  for (int n = 2; taken.count(name); ++n) name = "node_" + whole + "_" + std::to_string(n);
  return name;
}

}  // namespace prometheus
