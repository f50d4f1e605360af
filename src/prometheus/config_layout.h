#pragma once
// Where things stand in the Prometheus configuration: its first YAML document, the items of its
// lists, a path to a list, and the text's lines around the parser's positions, which the
// insertion places new text by.
#include <yaml-cpp/yaml.h>

#include <algorithm>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/error.h"

namespace prometheus {

// A step of the way to a list: a key of a map, and for all keys but the last one whether the
// way goes on in the first item of the list the key holds (alertmanagers: - static_configs:).
// The last key may hold a map instead of a list (Map): its entries then take the place of items
// (global: external_labels:).
struct TStep {
  std::string Key;
  bool FirstItem = false;
  bool Map = false;
};
using TPath = std::vector<TStep>;

// Where new items go in the list at the end of a path: after the administrator's, or before them
// (a route that must see every alert first).
enum class TAt { Last, First };

// yaml-cpp nodes share their data: assigning one node to another that already refers to
// something rewrites the data it referred to. Nodes are therefore only ever copy-constructed
// here (into optionals and vectors), never assigned.

// Why the text cannot be read or extended, in the program's words; kind: how the run ends.
inline std::unexpected<platform::TError> Refusal(platform::ErrorKind kind, std::string why) {
  return platform::Fail({kind, "", "", std::move(why)});
}

// The first document of text, as Prometheus reads it, or where the text stops being YAML.
platform::TResult<YAML::Node> Parse(const std::string& text);

// The items of a list; none for anything else.
std::vector<YAML::Node> Items(const YAML::Node& node);
// The value of key in a map, or nothing (yaml-cpp's operator[] would add it to a map not const).
std::optional<YAML::Node> ValueOf(const YAML::Node& map, const std::string& key);
// The scalar value of key in a map, or "".
std::string ScalarOf(const YAML::Node& map, const std::string& key);

// A blank within a line.
inline bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r'; }

// The text's lines, and where the parser's positions fall in them.
class TLayout {
 public:
  explicit TLayout(const std::string& text) : Text(text) {
    // yaml-cpp drops a byte order mark before it counts positions.
    if (text.starts_with("\xEF\xBB\xBF")) Shift = 3;
    size_t pos = 0;
    while (pos < text.size()) {
      size_t nl = text.find('\n', pos);
      if (nl == std::string::npos) {
        Lines.push_back({pos, text.size(), text.size()});
        break;
      }
      Lines.push_back({pos, nl, nl + 1});
      pos = nl + 1;
    }
    Eol = !Lines.empty() && Lines[0].End > Lines[0].Begin && text[Lines[0].End - 1] == '\r' &&
                  Lines[0].Next > Lines[0].End
              ? "\r\n"
              : "\n";
  }

  // Where in the text a node starts; the end of the text for a node without a position.
  size_t Offset(const YAML::Mark& mark) const {
    return mark.is_null() ? Text.size() : std::min(Text.size(), static_cast<size_t>(mark.pos) + Shift);
  }
  // The index of the line that holds offset, or the number of lines past the last one.
  size_t LineOf(size_t offset) const {
    auto it = std::upper_bound(Lines.begin(), Lines.end(), offset,
                               [](size_t o, const TLine& l) { return o < l.Begin; });
    size_t i = static_cast<size_t>(it - Lines.begin());
    if (i == 0) return 0;
    return offset < Lines[i - 1].Next || Lines[i - 1].Next == Lines[i - 1].End ? i - 1 : i;
  }
  std::string_view Line(size_t i) const {
    return std::string_view(Text).substr(Lines[i].Begin, Lines[i].End - Lines[i].Begin);
  }
  size_t Indent(size_t i) const {
    std::string_view line = Line(i);
    size_t n = line.find_first_not_of(' ');
    return n == std::string_view::npos ? line.size() : n;
  }
  bool IsBlankLine(size_t i) const {
    return std::all_of(Line(i).begin(), Line(i).end(), [](char c) { return IsBlank(c); });
  }
  // A comment that begins at or left of column: such a comment heads what follows it.
  bool IsOuterComment(size_t i, size_t column) const {
    std::string_view line = Line(i);
    size_t first = line.find_first_not_of(" \t");
    return first != std::string_view::npos && line[first] == '#' && first <= column;
  }
  // The first line from `from` on that starts or ends a document ("---", "..."), or Lines.size().
  size_t MarkerLine(size_t from) const {
    for (size_t i = from; i < Lines.size(); ++i) {
      std::string_view line = Line(i);
      if ((line.starts_with("---") || line.starts_with("...")) && (line.size() == 3 || IsBlank(line[3]))) return i;
    }
    return Lines.size();
  }

  struct TLine {
    size_t Begin = 0;  // first byte
    size_t End = 0;    // the newline, or the end of the text
    size_t Next = 0;   // first byte of the next line
  };
  const std::string& Text;
  std::vector<TLine> Lines;
  size_t Shift = 0;
  std::string Eol;  // the file's own line end, for the lines added to it
};

}  // namespace prometheus
