#include "src/nodeexporter/unit_rewrite.h"

#include <re2/re2.h>

#include <functional>
#include <string_view>

#include "src/nodeexporter/paths.h"

namespace nodeexporter {

namespace {

// A key line: optional leading blanks, the key, optional blanks, "=" and the value.
// systemd accepts blanks around "=", so "ExecStart = x" is a start line too; "ExecStartPre=" is not.
const RE2& StartLinePattern() {
  static const RE2 re("[ \t]*ExecStart[ \t]*=.*");
  return re;
}

const RE2& EnvironmentLinePattern() {
  static const RE2 re("[ \t]*EnvironmentFile[ \t]*=[ \t]*(.*)");
  return re;
}

// A line without its line ending.
std::string_view Content(std::string_view line) {
  if (!line.empty() && line.back() == '\n') line.remove_suffix(1);
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  return line;
}

// Whether systemd joins the next line to this one: it ends in a backslash that is not itself
// escaped.
bool Continues(std::string_view line) {
  line = Content(line);
  size_t backslashes = 0;
  while (backslashes < line.size() && line[line.size() - 1 - backslashes] == '\\') ++backslashes;
  return backslashes % 2 == 1;
}

// A comment line, which systemd skips also inside a continued line.
bool IsComment(std::string_view line) {
  const size_t first = line.find_first_not_of(" \t");
  return first != std::string_view::npos && (line[first] == '#' || line[first] == ';');
}

// Replaces every logical line (a line with the lines its trailing backslashes join to it) whose
// first physical line matches pattern: rewrite gets that whole logical line, without its line
// endings, and returns what replaces it. The replacement ends in "\n"; unit text that ended
// without a newline still does.
std::string RewriteLines(const std::string& unit, const RE2& pattern,
                         const std::function<std::string(const std::string&)>& rewrite) {
  std::string out;
  size_t at = 0;
  while (at < unit.size()) {
    size_t end = unit.find('\n', at);
    end = end == std::string::npos ? unit.size() : end + 1;
    std::string_view line(unit.data() + at, end - at);
    if (!RE2::FullMatch(Content(line), pattern)) {
      out.append(line);
      at = end;
      continue;
    }
    std::string logical(Content(line));
    bool continues = Continues(line);
    while (continues && end < unit.size()) {
      const size_t from = end;
      end = unit.find('\n', from);
      end = end == std::string::npos ? unit.size() : end + 1;
      const std::string_view next(unit.data() + from, end - from);
      if (IsComment(next)) continue;
      logical.append("\n").append(Content(next));
      continues = Continues(next);
    }
    out.append(rewrite(logical));
    if (unit[end - 1] == '\n') out.push_back('\n');
    at = end;
  }
  return out;
}

}  // namespace

std::string ConfigureStartLine(const std::string& executable) {
  return "ExecStart=" + executable + " --collector.textfile.directory=" + std::string(kCollectorDir) +
         " --collector.systemd";
}

std::string UnconfigureStartLine(const std::string& executable) { return "ExecStart=" + executable; }

std::string ConfigureUnit(std::string unit, const std::string& executable, bool ownEnvironment) {
  if (ownEnvironment) {
    unit = RewriteLines(unit, EnvironmentLinePattern(), [](const std::string& line) {
      // An optional file ("-" before the path) stays optional: without it the exporter must still start.
      std::string joined = line, value;
      static const RE2 join("\\\\\n");  // systemd joins continued lines with a blank
      RE2::GlobalReplace(&joined, join, " ");
      RE2::FullMatch(joined, EnvironmentLinePattern(), &value);
      return "EnvironmentFile=" + std::string(value.starts_with('-') ? "-" : "") + std::string(kEnvironmentFile);
    });
  } else {
    // A unit an earlier run pointed at the missing file starts again once the file is optional.
    static const RE2 missing("[ \t]*EnvironmentFile[ \t]*=[ \t]*" + RE2::QuoteMeta(kEnvironmentFile) + "[ \t]*");
    unit = RewriteLines(unit, missing, [](const std::string&) { return "EnvironmentFile=-" + std::string(kEnvironmentFile); });
  }
  const std::string start = ConfigureStartLine(executable);
  return RewriteLines(unit, StartLinePattern(), [&](const std::string&) { return start; });
}

std::string UnconfigureUnit(std::string unit, const std::string& executable) {
  const std::string start = UnconfigureStartLine(executable);
  return RewriteLines(unit, StartLinePattern(), [&](const std::string&) { return start; });
}

}  // namespace nodeexporter
