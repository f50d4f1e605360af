#include "src/prometheus/alertmanager_text.h"

#include <re2/re2.h>

#include <map>

#include "platform/environment_file.h"

namespace prometheus {

using platform::TResult;

namespace {

constexpr char kName[] = "ARGS";

// The last ARGS line: where its value begins and ends, and where the line begins.
struct TArgsLine {
  size_t Line = std::string::npos, Begin = 0, End = 0;
  std::string Value;
};

TArgsLine LastArgsLine(const std::string& text) {
  static const RE2 line(R"((?m)^[ \t]*ARGS=(.*)$)");
  re2::StringPiece rest(text), value;
  TArgsLine last;
  while (RE2::FindAndConsume(&rest, line, &value)) {
    last.Begin = static_cast<size_t>(value.data() - text.data());
    last.End = last.Begin + value.size();
    last.Value = std::string(value);
    // "ARGS=" stands before the value, so the line holds at least that.
    const size_t newline = text.rfind('\n', last.Begin - 1);
    last.Line = newline == std::string::npos ? 0 : newline + 1;
  }
  return last;
}

// The words of a value as both readers take it: empty, one double- or single-quoted word with
// nothing either would expand or unescape in it, or a plain word. The edit writes them back
// double-quoted, which both then read alike again.
std::optional<std::string> PlainWords(const std::string& value) {
  static const RE2 doubleQuoted(R"x("([^"\\$`]*)"[ \t]*)x");
  static const RE2 singleQuoted(R"x('([^'"\\$`]*)'[ \t]*)x");
  static const RE2 plain(R"(([A-Za-z0-9_./=:,+@%-]*)[ \t]*)");
  std::string words;
  if (RE2::FullMatch(value, doubleQuoted, &words) || RE2::FullMatch(value, singleQuoted, &words) ||
      RE2::FullMatch(value, plain, &words)) {
    return words;
  }
  return std::nullopt;
}

std::map<std::string, std::string> Variables(const std::string& text) {
  std::map<std::string, std::string> last;
  for (const auto& [name, value] : platform::ReadEnvironmentFile(text)) last[name] = value;
  return last;
}

// Whether systemd reads after as before with ARGS's words now being words, all else alike.
TResult<> ReadsAs(const std::string& before, const std::string& after, const std::vector<std::string>& words) {
  std::map<std::string, std::string> was = Variables(before), now = Variables(after);
  const std::vector<std::string> got = platform::SplitAsWords(now[kName]);
  was.erase(kName);
  now.erase(kName);
  if (got != words || was != now) {
    return platform::Fail(platform::ErrorKind::WriteFile, "systemd would read the edited ARGS otherwise");
  }
  return {};
}

std::unexpected<platform::TError> NotPlain() {
  return platform::Fail(platform::ErrorKind::WriteFile, "ARGS is not one quoted or plain word");
}

std::string Joined(const std::vector<std::string>& words) {
  std::string out;
  for (const std::string& word : words) out += (out.empty() ? "" : " ") + word;
  return out;
}

}  // namespace

TResult<std::string> WithArgs(const std::string& defaults, const std::vector<std::string>& words,
                              const std::string& mark) {
  const TArgsLine line = LastArgsLine(defaults);
  const std::string markLine = mark.empty() ? "" : mark + "\n";
  std::vector<std::string> want = platform::SplitAsWords(Variables(defaults)[kName]);
  want.insert(want.end(), words.begin(), words.end());
  std::string out;
  if (line.Line == std::string::npos) {
    out = defaults + (defaults.empty() || defaults.ends_with('\n') ? "" : "\n") + markLine + kName + "=\"" +
          Joined(words) + "\"\n";
  } else {
    const auto own = PlainWords(line.Value);
    if (!own) return NotPlain();
    const std::string args = own->empty() ? Joined(words) : *own + " " + Joined(words);
    out = defaults.substr(0, line.Line) + markLine + defaults.substr(line.Line, line.Begin - line.Line) + "\"" + args +
          "\"" + defaults.substr(line.End);
  }
  TRY(ReadsAs(defaults, out, want));
  return out;
}

TResult<std::optional<std::string>> WithoutMarkedArg(const std::string& defaults, const std::string& word,
                                                     const std::string& mark) {
  const RE2 marked("(?m)^" + RE2::QuoteMeta(mark) + "\r?\n?");
  std::string out = defaults;
  if (!RE2::Replace(&out, marked, "")) return std::nullopt;
  const TArgsLine line = LastArgsLine(out);
  if (line.Line == std::string::npos) return out;
  const auto own = PlainWords(line.Value);
  if (!own) return NotPlain();
  std::vector<std::string> kept = platform::SplitAsWords(*own);
  std::vector<std::string> want = platform::SplitAsWords(Variables(defaults)[kName]);
  for (auto* list : {&kept, &want}) {
    for (auto it = list->rbegin(); it != list->rend(); ++it) {
      if (*it != word) continue;
      list->erase(std::next(it).base());
      break;
    }
  }
  out = out.substr(0, line.Begin) + "\"" + Joined(kept) + "\"" + out.substr(line.End);
  TRY(ReadsAs(defaults, out, want));
  return out;
}

}  // namespace prometheus
