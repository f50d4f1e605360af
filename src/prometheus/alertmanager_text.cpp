#include "src/prometheus/alertmanager_text.h"

#include <re2/re2.h>

namespace prometheus {

namespace {
constexpr char kNoGossip[] = "--cluster.listen-address=";
}  // namespace

platform::TResult<std::optional<std::string>> WithoutGossip(const std::string& defaults) {
  static const RE2 line(R"((?m)^[ \t]*ARGS=(.*)$)");
  re2::StringPiece rest(defaults), value;
  size_t begin = std::string::npos, end = 0;
  std::string last;
  while (RE2::FindAndConsume(&rest, line, &value)) {
    last = std::string(value);
    end = static_cast<size_t>(value.data() - defaults.data()) + value.size();
    begin = static_cast<size_t>(value.data() - defaults.data());
  }
  if (last.find("--cluster.") != std::string::npos) return std::nullopt;
  if (begin == std::string::npos) {
    std::string out = defaults;
    if (!out.empty() && out.back() != '\n') out += "\n";
    return out + "ARGS=\"" + kNoGossip + "\"\n";
  }
  // The value as the shell would read it: empty, one double- or single-quoted word without
  // anything the shell would expand in it, or a plain word.
  std::string words;
  static const RE2 doubleQuoted(R"x("([^"\\$`]*)"[ \t]*)x");
  static const RE2 singleQuoted(R"('([^']*)'[ \t]*)");
  static const RE2 plain(R"(([A-Za-z0-9_./=:,+@%-]*)[ \t]*)");
  if (!RE2::FullMatch(last, doubleQuoted, &words) && !RE2::FullMatch(last, singleQuoted, &words) &&
      !RE2::FullMatch(last, plain, &words)) {
    return platform::Fail({platform::ErrorKind::WriteFile, "", "", "ARGS is not one quoted or plain word"});
  }
  const std::string args = words.empty() ? kNoGossip : words + " " + kNoGossip;
  return defaults.substr(0, begin) + "\"" + args + "\"" + defaults.substr(end);
}

}  // namespace prometheus
