#include "src/prometheus/config_text.h"

#include <yaml-cpp/yaml.h>

#include <algorithm>
#include <optional>
#include <string_view>

namespace prometheus {

using platform::ErrorKind;
using platform::TResult;

namespace {

const std::string kScrapeConfigs = "scrape_configs";

// Why the text cannot be read or extended, in the program's words.
std::unexpected<platform::TError> Refusal(ErrorKind kind, std::string why) {
  return platform::Fail({kind, "", "", std::move(why)});
}

// A step of the way to a list: a key of a map, and for all keys but the last one whether the
// way goes on in the first item of the list the key holds (alertmanagers: - static_configs:).
struct TStep {
  std::string Key;
  bool FirstItem = false;
};
using TPath = std::vector<TStep>;

// yaml-cpp nodes share their data: assigning one node to another that already refers to
// something rewrites the data it referred to. Nodes are therefore only ever copy-constructed
// here (into optionals and vectors), never assigned.

// The first document of text, as Prometheus reads it, or where the text stops being YAML.
TResult<YAML::Node> Parse(const std::string& text) {
  try {
    return YAML::Load(text);
  } catch (const YAML::Exception& e) {
    if (e.mark.is_null()) return Refusal(ErrorKind::ReadFile, "not YAML: " + e.msg);
    return Refusal(ErrorKind::ReadFile, "not YAML at line " + std::to_string(e.mark.line + 1) + ", column " +
                                            std::to_string(e.mark.column + 1) + ": " + e.msg);
  }
}

std::vector<YAML::Node> Items(const YAML::Node& node) {
  std::vector<YAML::Node> items;
  if (node.IsSequence()) {
    for (const auto& item : node) items.push_back(item);
  }
  return items;
}

// A plain "<<": Prometheus's YAML reader merges the map (or maps) it names into the map holding it.
bool IsMergeKey(const YAML::Node& key) { return key.IsScalar() && key.Tag() == "?" && key.Scalar() == "<<"; }

// A map's value for key: its own, else one that a merge key brings in (the first merged map wins).
std::optional<YAML::Node> Field(const YAML::Node& map, const std::string& key, int depth = 0) {
  if (!map.IsMap() || depth > 16) return std::nullopt;
  for (const auto& pair : map) {
    if (pair.first.IsScalar() && !IsMergeKey(pair.first) && pair.first.Scalar() == key) return pair.second;
  }
  for (const auto& pair : map) {
    if (!IsMergeKey(pair.first)) continue;
    std::vector<YAML::Node> merged = pair.second.IsMap() ? std::vector<YAML::Node>{pair.second} : Items(pair.second);
    for (const auto& m : merged) {
      if (auto value = Field(m, key, depth + 1)) return value;
    }
  }
  return std::nullopt;
}

// The items of the top-level scrape_configs list.
std::vector<YAML::Node> Jobs(const YAML::Node& root) {
  if (!root.IsMap()) return {};
  for (const auto& pair : root) {
    if (pair.first.IsScalar() && pair.first.Scalar() == kScrapeConfigs) return Items(pair.second);
  }
  return {};
}

// A target as "host:port" with the host as the scan finds it: an IPv6 address loses its
// brackets, a bare one (more than one colon, no brackets) has no port, and localhost is the
// loopback address (Debian's own configuration scrapes its exporter as localhost:9100). The
// port is a number: "09100" is port 9100.
std::string TargetKey(const std::string& target) {
  std::string host = target, port;
  if (target.starts_with('[')) {
    const auto close = target.find(']');
    host = target.substr(1, close - 1);
    if (close != std::string::npos && close + 1 < target.size() && target[close + 1] == ':') {
      port = target.substr(close + 2);
    }
  } else if (std::count(target.begin(), target.end(), ':') == 1) {
    host = target.substr(0, target.find(':'));
    port = target.substr(target.find(':') + 1);
  }
  if (host == "localhost") host = "127.0.0.1";
  if (port.find_first_not_of("0123456789") == std::string::npos) {
    port.erase(0, std::min(port.find_first_not_of('0'), port.size() - 1));
  }
  return port.empty() ? host : host + ":" + port;
}

// ---- the text around the parser's positions -------------------------------------------------

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r'; }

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

// Length of the null written at offset ("~", "null", "Null", "NULL"), or 0 when something else stands there.
size_t NullLiteralLength(const std::string& text, size_t offset) {
  for (std::string_view literal : {"~", "null", "Null", "NULL"}) {
    size_t end = offset + literal.size();
    if (text.compare(offset, literal.size(), literal) == 0 && (end == text.size() || IsBlank(text[end]) || text[end] == '\n')) {
      return literal.size();
    }
  }
  return 0;
}

// Offset of the first dash of the block list starting at offset, past its anchor, tag and comments.
std::optional<size_t> FirstDash(const std::string& text, size_t offset) {
  size_t p = offset;
  while (p < text.size()) {
    char c = text[p];
    if (IsBlank(c) || c == '\n') {
      ++p;
    } else if (c == '#') {
      p = text.find('\n', p);
      if (p == std::string::npos) return std::nullopt;
    } else if (c == '&' || c == '!') {
      while (p < text.size() && !IsBlank(text[p]) && text[p] != '\n') ++p;
    } else {
      break;
    }
  }
  if (p < text.size() && text[p] == '-') return p;
  return std::nullopt;
}

// The entry moved from its own two-blank item indentation to indent, with the file's line ends.
std::string Reindent(const std::string& entry, size_t indent, const std::string& eol) {
  std::string out;
  size_t pos = 0;
  while (pos <= entry.size()) {
    size_t nl = entry.find('\n', pos);
    std::string_view line(entry.data() + pos, (nl == std::string::npos ? entry.size() : nl) - pos);
    if (!line.empty()) {
      if (indent > 2) {
        out.append(indent - 2, ' ');
      } else {
        line.remove_prefix(std::min(line.find_first_not_of(' '), size_t{2} - indent));
      }
      out.append(line);
    }
    if (nl == std::string::npos) break;
    out += eol;
    pos = nl + 1;
  }
  return out;
}

// The entries as the lines of list items at indent, each ended as a file writer ends it.
std::string Items(const std::vector<std::string>& entries, size_t indent, const std::string& eol) {
  std::string out;
  for (const auto& entry : entries) out += Reindent(entry, indent, eol) + eol;
  return out;
}

// The text of a block that does not exist yet: path from step i on, its first key at indent,
// ending in the entries as list items.
std::string Build(const TPath& path, size_t i, size_t indent, const std::vector<std::string>& entries,
                  const std::string& eol) {
  const TStep& step = path[i];
  std::string text = std::string(indent, ' ') + step.Key + ":";
  if (i + 1 == path.size()) {
    const std::string items = Items(entries, indent + 2, eol);
    return text + (items.starts_with(eol) ? "" : eol) + items;
  }
  if (!step.FirstItem) return text + eol + Build(path, i + 1, indent + 2, entries, eol);
  // The first key of the item stands after its dash.
  std::string item = Build(path, i + 1, indent + 4, entries, eol);
  item.replace(0, indent + 4, std::string(indent + 2, ' ') + "- ");
  return text + eol + item;
}

// Offset of the first key of a block map that starts at offset, or nothing.
std::optional<size_t> FirstKeyOffset(const TLayout& t, const YAML::Node& map) {
  if (!map.IsMap() || map.Style() != YAML::EmitterStyle::Block || map.size() == 0) return std::nullopt;
  return t.Offset(map.begin()->first.Mark());
}

// The new text with the entries in place, or why they cannot be placed.
TResult<std::string> Place(const YAML::Node& root, const std::string& config, const TPath& path,
                           const std::vector<std::string>& entries) {
  if (!root.IsNull() && !(root.IsMap() && root.Style() == YAML::EmitterStyle::Block)) {
    return Refusal(ErrorKind::WriteFile, "the configuration is not a block map");
  }
  const TLayout t(config);
  std::string out;

  size_t firstKeyLine = t.Lines.size();
  if (root.IsMap()) {
    for (const auto& pair : root) firstKeyLine = std::min(firstKeyLine, t.LineOf(t.Offset(pair.first.Mark())));
  }
  const size_t rootIndent = firstKeyLine < t.Lines.size() ? t.Indent(firstKeyLine) : 0;
  // The map the walk stands in, its indentation, and where its block runs (the root's: the
  // first document; a nested one's: the lines after its key up to the next key of any map
  // around it).
  std::optional<YAML::Node> map;
  map.emplace(root);
  size_t mapIndent = rootIndent;
  size_t mapKeyLine = 0, mapEndLine = t.MarkerLine(firstKeyLine < t.Lines.size() ? firstKeyLine + 1 : 0);
  size_t outerIndent = 0;  // the indentation of the map around this one: its comments head its keys
  std::vector<size_t> bounds;  // offsets of later keys (and items) of every map on the way

  // After the last line of a block (key line excluded from the search) that is neither blank
  // nor a comment heading what follows it.
  auto after = [&](size_t keyLine, size_t endLine, size_t outer) {
    if (endLine >= t.Lines.size()) return config.size();
    size_t last = keyLine;
    for (size_t i = keyLine + 1; i < endLine && i < t.Lines.size(); ++i) {
      if (!t.IsBlankLine(i) && !t.IsOuterComment(i, outer)) last = i;
    }
    return t.Lines[last].Next;
  };
  // text inserted at `at` with [eraseBegin, eraseEnd) erased before it; a text that does not
  // begin on a line of its own gets one.
  auto splice = [&](size_t eraseBegin, size_t eraseEnd, size_t at, std::string text) {
    // The blanks before an erased value go with it; a comment after it stays.
    while (eraseEnd > 0 && eraseBegin > 0 && (config[eraseBegin - 1] == ' ' || config[eraseBegin - 1] == '\t')) {
      --eraseBegin;
    }
    if (at > 0 && config[at - 1] != '\n' && !text.starts_with('\n') && !text.starts_with('\r')) text = t.Eol + text;
    out = config.substr(0, eraseBegin) + config.substr(eraseEnd, at - eraseEnd) + text + config.substr(at);
  };

  for (size_t i = 0; i < path.size(); ++i) {
    const TStep& step = path[i];
    const bool last = i + 1 == path.size();
    const std::string notBlock = step.Key + (last || step.FirstItem ? " is not a block list" : " is not a block map");
    std::optional<YAML::Node> value;
    size_t keyOff = 0, keys = 0;
    if (map->IsMap()) {
      for (const auto& pair : *map) {
        const size_t off = t.Offset(pair.first.Mark());
        bounds.push_back(off);
        if (pair.first.IsScalar() && pair.first.Scalar() == step.Key) {
          ++keys;
          keyOff = off;
          value.emplace(pair.second);
        }
      }
    }
    // Prometheus refuses a key set twice; which one to extend is anyone's guess.
    if (keys > 1) return Refusal(ErrorKind::WriteFile, step.Key + " is set twice");

    if (!value) {
      if (i == 0) {
        // The block goes at the end of the first document: before "---" or "...", else at the end.
        size_t from = t.Lines.size();
        if (root.IsMap()) {
          from = firstKeyLine + 1;
        } else if (!root.Mark().is_null()) {
          from = t.LineOf(t.Offset(root.Mark()));  // an empty document's "position" is what follows it
        }
        const size_t end = t.MarkerLine(from);
        const std::string block = t.Eol + Build(path, 0, rootIndent, entries, t.Eol);
        if (end == t.Lines.size()) {
          out = config;
          if (!out.empty() && out.back() != '\n') out += t.Eol;
          out += block;
        } else {
          const size_t at = t.Lines[end].Begin;
          out = config.substr(0, at) + block + config.substr(at);
        }
        return out;
      }
      // A nested map gains the key as its last one.
      std::string block = Build(path, i, mapIndent, entries, t.Eol);
      if (!block.ends_with('\n')) block += t.Eol;
      splice(0, 0, after(mapKeyLine, mapEndLine, outerIndent), block);
      return out;
    }

    // The key's block runs to the next key of any map around it or the end of the document.
    const size_t keyLine = t.LineOf(keyOff);
    size_t endLine = t.MarkerLine(keyLine + 1);
    for (size_t off : bounds) {
      if (off > keyOff) endLine = std::min(endLine, t.LineOf(off));
    }
    const size_t endOff = endLine < t.Lines.size() ? t.Lines[endLine].Begin : config.size();
    const size_t valueOff = t.Offset(value->Mark());
    // An alias shares the node made where its anchor stands, before the key.
    if (valueOff <= keyOff) return Refusal(ErrorKind::WriteFile, notBlock);

    // An empty value written out, which the list or the new block replaces.
    size_t eraseBegin = 0, eraseEnd = 0;
    bool empty = false;
    if (value->IsNull()) {
      empty = true;
      // A null with nothing written has the position of whatever follows the block.
      if (valueOff < endOff) {
        size_t length = NullLiteralLength(config, valueOff);
        if (length == 0) return Refusal(ErrorKind::WriteFile, notBlock);
        eraseBegin = valueOff;
        eraseEnd = valueOff + length;
      }
    } else if ((value->IsSequence() && (last || step.FirstItem)) || (value->IsMap() && !last && !step.FirstItem)) {
      if (value->Style() == YAML::EmitterStyle::Flow) {
        const char open = value->IsSequence() ? '[' : '{', shut = value->IsSequence() ? ']' : '}';
        if (value->size() != 0 || config[valueOff] != open) return Refusal(ErrorKind::WriteFile, notBlock);
        size_t close = config.find_first_not_of(" \t", valueOff + 1);
        if (close == std::string::npos || config[close] != shut) return Refusal(ErrorKind::WriteFile, notBlock);
        empty = true;
        eraseBegin = valueOff;
        eraseEnd = close + 1;
      }
    } else {
      return Refusal(ErrorKind::WriteFile, notBlock);
    }

    if (last) {
      size_t indent = mapIndent + 2;
      if (!empty) {
        auto dash = FirstDash(config, valueOff);
        if (!dash) return Refusal(ErrorKind::WriteFile, notBlock);
        indent = *dash - t.Lines[t.LineOf(*dash)].Begin;
      }
      splice(eraseBegin, eraseEnd, after(keyLine, endLine, mapIndent), Items(entries, indent, t.Eol));
      return out;
    }
    if (empty) {
      // The rest of the path is built inside the emptied key.
      std::string block;
      if (step.FirstItem) {
        block = Build(path, i + 1, mapIndent + 4, entries, t.Eol);
        block.replace(0, mapIndent + 4, std::string(mapIndent + 2, ' ') + "- ");
      } else {
        block = Build(path, i + 1, mapIndent + 2, entries, t.Eol);
      }
      if (!block.ends_with('\n')) block += t.Eol;
      splice(eraseBegin, eraseEnd, after(keyLine, endLine, mapIndent), block);
      return out;
    }
    // Down into the value (or its first item), which must be a block map.
    std::optional<YAML::Node> inner;
    if (step.FirstItem) {
      auto it = value->begin();
      inner.emplace(*it);
      // The first item's block ends where the second begins.
      if (++it != value->end()) endLine = std::min(endLine, t.LineOf(t.Offset(it->Mark())));
    } else {
      inner.emplace(*value);
    }
    const auto firstKey = FirstKeyOffset(t, *inner);
    if (!firstKey || *firstKey <= keyOff) return Refusal(ErrorKind::WriteFile, notBlock);
    outerIndent = mapIndent;
    mapIndent = *firstKey - t.Lines[t.LineOf(*firstKey)].Begin;
    mapKeyLine = keyLine;
    mapEndLine = endLine;
    map.reset();
    map.emplace(*inner);
  }
  return Refusal(ErrorKind::WriteFile, "nothing to place");
}

// ---- the check that the new text means the old one plus the new items -----------------------

struct TBudget {
  long Nodes = 5'000'000;  // an alias-multiplied document is not walked for ever
  bool Exhausted = false;
};

bool Same(const YAML::Node& a, const YAML::Node& b, TBudget& budget, int depth = 0) {
  // An anchor may hold an alias of itself; no configuration nests this deep.
  if (--budget.Nodes < 0 || depth > 200) {
    budget.Exhausted = true;
    return false;
  }
  if (a.Type() != b.Type() || a.Tag() != b.Tag()) return false;
  if (a.IsScalar()) return a.Scalar() == b.Scalar();
  if (a.IsSequence() || a.IsMap()) {
    if (a.size() != b.size()) return false;
    for (auto i = a.begin(), j = b.begin(); i != a.end(); ++i, ++j) {
      if (a.IsSequence() ? !Same(*i, *j, budget, depth + 1)
                         : !Same(i->first, j->first, budget, depth + 1) || !Same(i->second, j->second, budget, depth + 1)) {
        return false;
      }
    }
  }
  return true;
}

using TPairs = std::vector<std::pair<YAML::Node, YAML::Node>>;

TPairs Pairs(const YAML::Node& map) {
  TPairs pairs;
  if (map.IsMap()) {
    for (const auto& pair : map) pairs.emplace_back(pair.first, pair.second);
  }
  return pairs;
}

// Whether now is the block list of the items of was (a list, or empty) followed by those of added.
bool Extends(const YAML::Node& was, const YAML::Node& now, const YAML::Node& added, TBudget& budget) {
  if (!now.IsSequence() || now.Style() != YAML::EmitterStyle::Block) return false;
  std::vector<YAML::Node> want = Items(was), got = Items(now);
  for (const auto& item : added) want.push_back(item);
  if (want.size() != got.size()) return false;
  for (size_t i = 0; i < want.size(); ++i) {
    if (!Same(want[i], got[i], budget)) return false;
  }
  return true;
}

bool SameBut(const YAML::Node& was, const YAML::Node& now, const TPath& path, size_t i, const YAML::Node& added,
             TBudget& budget);

// Below step i, which descends into the first item of a list when it says so.
bool SameBelow(const YAML::Node& was, const YAML::Node& now, const TPath& path, size_t i, const YAML::Node& added,
               TBudget& budget) {
  if (!path[i].FirstItem) return SameBut(was, now, path, i + 1, added, budget);
  if (!now.IsSequence() || now.size() == 0) return false;
  if (was.IsNull() || (was.IsSequence() && was.size() == 0)) {
    return now.size() == 1 && SameBut(YAML::Node(), now[0], path, i + 1, added, budget);
  }
  if (!was.IsSequence() || was.size() != now.size()) return false;
  if (!SameBut(was[0], now[0], path, i + 1, added, budget)) return false;
  for (size_t k = 1; k < was.size(); ++k) {
    if (!Same(was[k], now[k], budget)) return false;
  }
  return true;
}

// Whether now is was with the items of added at the end of the list at path (from step i on),
// made where it was missing, and nothing else changed.
bool SameBut(const YAML::Node& was, const YAML::Node& now, const TPath& path, size_t i, const YAML::Node& added,
             TBudget& budget) {
  if (i == path.size()) return Extends(was, now, added, budget);
  if (!now.IsMap() || now.Style() != YAML::EmitterStyle::Block) return false;
  if (!was.IsNull() && !was.IsMap()) return false;
  const std::string& key = path[i].Key;
  const TPairs before = Pairs(was), after = Pairs(now);
  bool had = false;
  if (after.size() < before.size()) return false;
  for (size_t k = 0; k < before.size(); ++k) {
    if (!Same(before[k].first, after[k].first, budget)) return false;
    if (before[k].first.IsScalar() && before[k].first.Scalar() == key) {
      had = true;
      if (!SameBelow(before[k].second, after[k].second, path, i, added, budget)) return false;
    } else if (!Same(before[k].second, after[k].second, budget)) {
      return false;
    }
  }
  if (had) return after.size() == before.size();
  return after.size() == before.size() + 1 && after.back().first.IsScalar() && after.back().first.Scalar() == key &&
         SameBelow(YAML::Node(), after.back().second, path, i, added, budget);
}

// Placing works on positions and lines; this reads the result back, so that a layout it did
// not foresee (a kept block scalar ending the list, an odd encoding) leaves the file alone.
TResult<> Verify(const YAML::Node& before, const std::string& text, const TPath& path,
                 const std::vector<std::string>& entries) {
  std::string joined;
  for (const auto& entry : entries) joined += entry + "\n";
  const auto added = Parse(joined);
  if (!added || !added->IsSequence() || added->size() != entries.size()) {
    return Refusal(ErrorKind::WriteFile, "the new items are not list items");
  }
  const auto after = Parse(text);
  const std::string misplaced = "the new items would not land as the last items of " + path.back().Key;
  if (!after) return Refusal(ErrorKind::WriteFile, misplaced);
  TBudget budget;
  const bool same = SameBut(before, *after, path, 0, *added, budget);
  if (budget.Exhausted) {
    return Refusal(ErrorKind::WriteFile, "the configuration is too large or too deep to check the new items in it");
  }
  if (!same) return Refusal(ErrorKind::WriteFile, misplaced);
  return {};
}

// The whole new text with the entries as the last items of the list at path.
TResult<std::string> InsertItems(const std::string& config, const TPath& path, const std::vector<std::string>& entries) {
  TRY_VALUE(const YAML::Node root, Parse(config));
  if (entries.empty()) return config;
  TRY_VALUE(std::string out, Place(root, config, path, entries));
  TRY(Verify(root, out, path, entries));
  return out;
}

// The value at a chain of keys, each map's own or merged in; nothing where one is missing.
std::optional<YAML::Node> At(const YAML::Node& root, std::initializer_list<std::string> keys) {
  std::optional<YAML::Node> node;
  node.emplace(root);
  for (const auto& key : keys) {
    auto next = Field(*node, key);
    if (!next) return std::nullopt;
    node.reset();
    node.emplace(*next);
  }
  return node;
}

}  // namespace

std::string JobEntry(const std::string& name, const std::string& target) {
  return "\n  - job_name: \"" + name + "\"\n    static_configs:\n      - targets: [\"" + target + "\"]";
}

TResult<std::set<std::string>> ScrapeTargets(const std::string& config) {
  const auto root = Parse(config);
  if (!root) return platform::Fail(root.error());
  std::set<std::string> hosts;
  for (const auto& job : Jobs(*root)) {
    auto statics = Field(job, "static_configs");
    for (const auto& group : statics ? Items(*statics) : std::vector<YAML::Node>{}) {
      auto targets = Field(group, "targets");
      for (const auto& target : targets ? Items(*targets) : std::vector<YAML::Node>{}) {
        if (target.IsScalar() && !target.Scalar().empty()) hosts.insert(TargetKey(target.Scalar()));
      }
    }
  }
  return hosts;
}

TResult<std::set<std::string>> JobNames(const std::string& config) {
  const auto root = Parse(config);
  if (!root) return platform::Fail(root.error());
  std::set<std::string> names;
  for (const auto& job : Jobs(*root)) {
    auto name = Field(job, "job_name");
    if (name && name->IsScalar()) names.insert(name->Scalar());
  }
  return names;
}

TResult<std::string> InsertJobEntries(const std::string& config, const std::vector<std::string>& entries) {
  return InsertItems(config, {{kScrapeConfigs}}, entries);
}

std::string RuleFileEntry(const std::string& path) { return "  - \"" + path + "\""; }

TResult<std::string> InsertRuleFile(const std::string& config, const std::string& path) {
  return InsertItems(config, {{"rule_files"}}, {RuleFileEntry(path)});
}

TResult<std::string> InsertAlertmanager(const std::string& config, const std::string& target) {
  return InsertItems(config, {{"alerting"}, {"alertmanagers", true}, {"static_configs", true}, {"targets"}},
                     {"  - \"" + target + "\""});
}

TResult<std::vector<std::string>> RuleFiles(const std::string& config) {
  const auto root = Parse(config);
  if (!root) return platform::Fail(root.error());
  std::vector<std::string> files;
  if (auto list = At(*root, {"rule_files"})) {
    for (const auto& item : Items(*list)) {
      if (item.IsScalar()) files.push_back(item.Scalar());
    }
  }
  return files;
}

TResult<bool> HasAlertmanager(const std::string& config) {
  const auto root = Parse(config);
  if (!root) return platform::Fail(root.error());
  auto managers = At(*root, {"alerting", "alertmanagers"});
  for (const auto& manager : managers ? Items(*managers) : std::vector<YAML::Node>{}) {
    if (!manager.IsMap()) continue;
    for (const auto& pair : manager) {
      // Any discovery (dns_sd_configs, file_sd_configs, ...) with something in it finds one.
      if (pair.first.IsScalar() && pair.first.Scalar().ends_with("_sd_configs") && pair.second.size() > 0) {
        return true;
      }
    }
    auto statics = Field(manager, "static_configs");
    for (const auto& group : statics ? Items(*statics) : std::vector<YAML::Node>{}) {
      auto targets = Field(group, "targets");
      if (targets && targets->IsSequence() && targets->size() > 0) return true;
    }
  }
  return false;
}

}  // namespace prometheus
