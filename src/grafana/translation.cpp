#include "src/grafana/translation.h"

#include <re2/re2.h>

#include "utils/regex.h"

namespace grafana {

std::pair<std::string, utils::Error> TranslateDashboardText(const std::string& text, const TLookup& lookup) {
  static const RE2 selected("(description)|(title)|(legendFormat)");
  static const RE2 member(".*: \"(.*)\",");
  // The last string of the line, escaped quotes included, so that a text such as
  // Dynamic is \"-1\" is replaced whole and not from its last quote on.
  static const RE2 lastString("\"(?:[^\"\\\\]|\\\\.)*\",$");
  for (const RE2* re : {&selected, &member, &lastString})
    if (!re->ok()) return {"", re->error()};

  std::string out;
  out.reserve(text.size());
  size_t start = 0;
  while (true) {
    size_t end = text.find('\n', start);
    std::string line = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
    if (RE2::PartialMatch(line, selected)) {
      std::string key = line;
      if (RE2::GlobalReplace(&key, member, "\\1") > 0 && !key.empty()) {
        std::string translated = lookup(key);
        utils::ReplaceAllLiteral(lastString, line, "\"" + translated + "\",");
      }
    }
    out += line;
    if (end == std::string::npos) break;
    out += '\n';
    start = end + 1;
  }
  return {out, std::nullopt};
}

}  // namespace grafana
