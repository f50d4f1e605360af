#include "src/prometheus/probe_text.h"

#include <re2/re2.h>

#include "utils/quote.h"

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

std::string ProbeCommand(const std::string& target) {
  // A proxy in root's environment would answer for every host.
  return "curl --noproxy '*' --silent " + utils::ShellQuote(target + "/metrics") + " --max-time 1";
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
