// The configuration as promtool checks it where rule_files is to name other files than the text
// does: the lines of rule_files' value written anew, every other line as it is.
#include <yaml-cpp/yaml.h>

#include <cstdio>

#include "src/prometheus/config_layout.h"
#include "src/prometheus/config_text.h"

namespace prometheus {

using platform::ErrorKind;
using platform::TResult;

namespace {

// text as a YAML double-quoted scalar.
std::string Quoted(const std::string& text) {
  std::string out = "\"";
  for (const char c : text) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\x%02x", static_cast<unsigned char>(c));
      out += escaped;
    } else {
      out += c;
    }
  }
  return out + "\"";
}

// The lines [first, end) that rule_files and its value take in the top-level block map.
struct TSpan {
  size_t First = 0, End = 0;
};

TResult<TSpan> RuleFilesLines(const YAML::Node& root, const TLayout& layout) {
  const auto refuse = [] { return Refusal(ErrorKind::WriteFile, "rule_files cannot be replaced in a copy for the check"); };
  if (!root.IsMap() || root.Style() == YAML::EmitterStyle::Flow) return refuse();
  std::optional<TSpan> span;
  for (const auto& pair : root) {
    const size_t line = layout.LineOf(layout.Offset(pair.first.Mark()));
    if (span && span->End == 0) span->End = line;
    if (pair.first.IsScalar() && pair.first.Scalar() == "rule_files" && !span) {
      // The key begins its line: nothing but blanks before it.
      const std::string_view before = layout.Line(line).substr(0, layout.Offset(pair.first.Mark()) - layout.Lines[line].Begin);
      if (before.find_first_not_of(' ') != std::string_view::npos) return refuse();
      span = TSpan{line, 0};
    }
  }
  if (!span) return refuse();
  if (span->End == 0) span->End = layout.MarkerLine(span->First + 1);
  return *span;
}

}  // namespace

TResult<std::string> WithRuleFiles(const std::string& config, const std::vector<std::string>& paths) {
  TRY_VALUE(const YAML::Node root, Parse(config));
  const TLayout layout(config);
  TRY_VALUE(const TSpan span, RuleFilesLines(root, layout));
  std::string list;
  for (const std::string& path : paths) list += (list.empty() ? "" : ", ") + Quoted(path);
  const size_t begin = layout.Lines[span.First].Begin;
  const size_t end = span.End < layout.Lines.size() ? layout.Lines[span.End].Begin : config.size();
  const std::string indent(layout.Indent(span.First), ' ');
  std::string out = config.substr(0, begin) + indent + "rule_files: [" + list + "]" + layout.Eol + config.substr(end);
  // What promtool reads must be what was meant.
  const auto written = RuleFiles(out);
  if (!written || *written != paths) return Refusal(ErrorKind::WriteFile, "rule_files cannot be replaced in a copy for the check");
  return out;
}

}  // namespace prometheus
