#include "src/grafana/translate_text.h"

#include <re2/re2.h>

#include <nlohmann/json.hpp>

namespace grafana {

namespace {

using Json = nlohmann::json;

// The string member that ends the line, escapes included: the group is its text as the file
// holds it, still escaped.
const RE2& LastMember() {
  static const RE2 re(R"re(: "((?:[^"\\]|\\.)*)",$)re");
  return re;
}

// The text of a JSON string body, or nothing when the body is not valid JSON.
bool DecodeString(const std::string& body, std::string& text) {
  const Json value = Json::parse("\"" + body + "\"", nullptr, false);
  if (!value.is_string()) return false;
  text = value.get<std::string>();
  return true;
}

// A JSON string body holding text; bytes that are not UTF-8 become U+FFFD rather than breaking the file.
std::string EncodeString(const std::string& text) {
  const std::string quoted = Json(text).dump(-1, ' ', false, Json::error_handler_t::replace);
  return quoted.substr(1, quoted.size() - 2);
}

}  // namespace

platform::TResult<std::string> TranslateDashboardText(const std::string& text, const TLookup& lookup) {
  static const RE2 selected("(description)|(title)|(legendFormat)");
  for (const RE2* re : {&selected, &LastMember()})
    if (!re->ok()) return platform::Fail(platform::ErrorKind::Regex, re->error());

  std::string out;
  out.reserve(text.size());
  size_t start = 0;
  while (true) {
    const size_t end = text.find('\n', start);
    const std::string_view line =
        std::string_view(text).substr(start, end == std::string::npos ? std::string::npos : end - start);
    re2::StringPiece body;
    std::string plain;
    // The catalogue holds plain text: the lookup is by the decoded text, and the translation
    // goes back encoded, so no quote or backslash in it can break the file. A text without a
    // translation keeps its bytes as they were.
    if (RE2::PartialMatch(line, selected) && RE2::PartialMatch(line, LastMember(), &body) && !body.empty() &&
        DecodeString(std::string(body), plain)) {
      const std::string translated = lookup(plain);
      if (translated != plain) {
        const size_t at = static_cast<size_t>(body.data() - line.data());
        out.append(line.substr(0, at));
        out += EncodeString(translated);
        out.append(line.substr(at + body.size()));
      } else {
        out.append(line);
      }
    } else {
      out.append(line);
    }
    if (end == std::string::npos) break;
    out += '\n';
    start = end + 1;
  }
  return out;
}

}  // namespace grafana
