#include "src/prometheus/config_cut.h"

#include <algorithm>
#include <optional>
#include <utility>

#include "src/prometheus/config_verification.h"

namespace prometheus {

using platform::ErrorKind;
using platform::TResult;

namespace {

// The value at the end of path, each step a key of a block map set once; why not, where not.
TResult<YAML::Node> Walk(const YAML::Node& root, const TPath& path) {
  std::optional<YAML::Node> node;
  node.emplace(root);
  for (const TStep& step : path) {
    if (!node->IsMap() || node->Style() != YAML::EmitterStyle::Block || step.FirstItem) {
      return Refusal(ErrorKind::WriteFile, "the way to " + step.Key + " is not a block map");
    }
    std::optional<YAML::Node> next;
    for (const auto& pair : *node) {
      if (!pair.first.IsScalar() || pair.first.Scalar() != step.Key) continue;
      if (next) return Refusal(ErrorKind::WriteFile, step.Key + " is set twice");
      next.emplace(pair.second);
    }
    if (!next) return Refusal(ErrorKind::WriteFile, "there is no " + step.Key);
    node.reset();  // the node held is destroyed first, never assigned to
    node.emplace(*next);
  }
  return *node;
}

// Where each item of a block list or map starts: the offset of its mark (a list item's value,
// a map entry's key).
std::vector<size_t> Starts(const TLayout& t, const YAML::Node& container) {
  std::vector<size_t> starts;
  for (auto it = container.begin(); it != container.end(); ++it) {
    starts.push_back(t.Offset(container.IsMap() ? it->first.Mark() : it->Mark()));
  }
  return starts;
}

// The line on which the item that starts at offset begins, where it begins a line of its own:
// a list item's dash, or a map entry's key, first on its line. Its column too.
std::optional<std::pair<size_t, size_t>> FirstLine(const TLayout& t, size_t offset, bool map) {
  const size_t line = t.LineOf(offset);
  if (line >= t.Lines.size()) return std::nullopt;
  const size_t column = t.Indent(line);
  const size_t first = t.Lines[line].Begin + column;
  if (map ? first != offset : (first >= offset || t.Text[first] != '-')) return std::nullopt;
  return std::pair{line, column};
}

// The line after the last one of the item that begins on line `from` at column, the next item
// beginning on line `next` (or, for the last one, where something less indented or the
// document's end comes): trailing blanks and comments heading what follows stay.
size_t EndLine(const TLayout& t, size_t from, size_t column, std::optional<size_t> next) {
  size_t end = next.value_or(t.MarkerLine(from + 1));
  if (!next) {
    for (size_t i = from + 1; i < end; ++i) {
      if (!t.IsBlankLine(i) && t.Indent(i) <= column && !t.IsOuterComment(i, column)) {
        end = i;
        break;
      }
    }
  }
  while (end > from + 1 && (t.IsBlankLine(end - 1) || t.IsOuterComment(end - 1, column))) --end;
  return end;
}

}  // namespace

TResult<std::string> CutItems(const YAML::Node& root, const std::string& text, const TPath& path,
                              const std::vector<size_t>& indices) {
  if (indices.empty()) return text;
  TRY_VALUE(const YAML::Node container, Walk(root, path));
  const bool map = !path.empty() && path.back().Map;
  const std::string what = path.empty() ? std::string("the list") : path.back().Key;
  if ((map ? !container.IsMap() : !container.IsSequence()) || container.Style() != YAML::EmitterStyle::Block) {
    return Refusal(ErrorKind::WriteFile, what + (map ? " is not a block map" : " is not a block list"));
  }
  const TLayout t(text);
  const std::vector<size_t> starts = Starts(t, container);
  std::vector<bool> gone(t.Lines.size(), false);
  for (const size_t index : indices) {
    if (index >= starts.size()) return Refusal(ErrorKind::WriteFile, what + " has no item " + std::to_string(index));
    const auto first = FirstLine(t, starts[index], map);
    if (!first) return Refusal(ErrorKind::WriteFile, "an item of " + what + " does not begin a line of its own");
    const auto [line, column] = *first;
    std::optional<size_t> next;
    if (index + 1 < starts.size()) next = t.LineOf(starts[index + 1]);
    if (next && *next <= line) return Refusal(ErrorKind::WriteFile, "items of " + what + " share a line");
    const size_t end = EndLine(t, line, column, next);
    const size_t begin = line > 0 && t.IsBlankLine(line - 1) && !gone[line - 1] ? line - 1 : line;
    for (size_t i = begin; i < end; ++i) gone[i] = true;
  }
  std::string out;
  for (size_t i = 0; i < t.Lines.size(); ++i) {
    if (!gone[i]) out.append(text, t.Lines[i].Begin, t.Lines[i].Next - t.Lines[i].Begin);
  }
  TRY(VerifyCut(root, out, path, indices));
  return out;
}

}  // namespace prometheus
