#include "src/prometheus/config_text.h"

#include <yaml-cpp/yaml.h>

#include <algorithm>
#include <optional>
#include <string_view>

namespace prometheus {

namespace {

const std::string kScrapeConfigs = "scrape_configs";
const std::string kNotBlockList = "scrape_configs is not a block list";

// yaml-cpp nodes share their data: assigning one node to another that already refers to
// something rewrites the data it referred to. Nodes are therefore only ever copy-constructed
// here (into optionals and vectors), never assigned.

// The first document of text, as Prometheus reads it, or where the text stops being YAML.
std::pair<std::optional<YAML::Node>, utils::Error> Parse(const std::string& text) {
  try {
    return {YAML::Load(text), std::nullopt};
  } catch (const YAML::Exception& e) {
    if (e.mark.is_null()) return {std::nullopt, "not YAML: " + e.msg};
    return {std::nullopt, "not YAML at line " + std::to_string(e.mark.line + 1) + ", column " +
                              std::to_string(e.mark.column + 1) + ": " + e.msg};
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

// The new text with the entries in place, or why they cannot be placed.
utils::Error Place(const YAML::Node& root, const std::string& config, const std::vector<std::string>& entries,
                   std::string& out) {
  if (!root.IsNull() && !(root.IsMap() && root.Style() == YAML::EmitterStyle::Block)) {
    return "the configuration is not a block map";
  }
  const TLayout t(config);

  std::optional<YAML::Node> value;
  size_t keyOff = 0, keys = 0;
  size_t firstKeyLine = t.Lines.size();
  if (root.IsMap()) {
    for (const auto& pair : root) {
      size_t off = t.Offset(pair.first.Mark());
      firstKeyLine = std::min(firstKeyLine, t.LineOf(off));
      if (pair.first.IsScalar() && pair.first.Scalar() == kScrapeConfigs) {
        ++keys;
        keyOff = off;
        value.emplace(pair.second);
      }
    }
  }
  // Prometheus refuses a key set twice; which one to extend is anyone's guess.
  if (keys > 1) return "scrape_configs is set twice";
  const size_t rootIndent = firstKeyLine < t.Lines.size() ? t.Indent(firstKeyLine) : 0;

  if (!value) {
    // The block goes at the end of the first document: before "---" or "...", else at the end.
    size_t from = t.Lines.size();
    if (root.IsMap()) {
      from = firstKeyLine + 1;
    } else if (!root.Mark().is_null()) {
      from = t.LineOf(t.Offset(root.Mark()));  // an empty document's "position" is what follows it
    }
    const size_t end = t.MarkerLine(from);
    const std::string block = t.Eol + std::string(rootIndent, ' ') + kScrapeConfigs + ":" +
                              Items(entries, rootIndent + 2, t.Eol);
    if (end == t.Lines.size()) {
      out = config;
      if (!out.empty() && out.back() != '\n') out += t.Eol;
      out += block;
    } else {
      const size_t at = t.Lines[end].Begin;
      out = config.substr(0, at) + block + config.substr(at);
    }
    return std::nullopt;
  }

  // The block runs to the next top-level key or the end of the document.
  const size_t keyLine = t.LineOf(keyOff);
  size_t endLine = t.MarkerLine(keyLine + 1);
  for (const auto& pair : root) {
    size_t off = t.Offset(pair.first.Mark());
    if (off > keyOff) endLine = std::min(endLine, t.LineOf(off));
  }
  const size_t endOff = endLine < t.Lines.size() ? t.Lines[endLine].Begin : config.size();

  const size_t valueOff = t.Offset(value->Mark());
  // An alias shares the node made where its anchor stands, before the key.
  if (valueOff <= keyOff) return kNotBlockList;
  size_t eraseBegin = 0, eraseEnd = 0;  // an empty value written out, which the list replaces
  size_t indent = rootIndent + 2;
  if (value->IsNull()) {
    // A null with nothing written has the position of whatever follows the block.
    if (valueOff < endOff) {
      size_t length = NullLiteralLength(config, valueOff);
      if (length == 0) return kNotBlockList;
      eraseBegin = valueOff;
      eraseEnd = valueOff + length;
    }
  } else if (value->IsSequence() && value->Style() == YAML::EmitterStyle::Flow) {
    if (value->size() != 0 || config[valueOff] != '[') return kNotBlockList;
    size_t close = config.find_first_not_of(" \t", valueOff + 1);
    if (close == std::string::npos || config[close] != ']') return kNotBlockList;
    eraseBegin = valueOff;
    eraseEnd = close + 1;
  } else if (value->IsSequence()) {
    auto dash = FirstDash(config, valueOff);
    if (!dash) return kNotBlockList;
    indent = *dash - t.Lines[t.LineOf(*dash)].Begin;
  } else {
    return kNotBlockList;
  }
  // The blanks before an erased value go with it; a comment after it stays.
  while (eraseEnd > 0 && eraseBegin > 0 && (config[eraseBegin - 1] == ' ' || config[eraseBegin - 1] == '\t')) {
    --eraseBegin;
  }

  size_t at = config.size();
  if (endLine < t.Lines.size()) {
    // After the block's last line that is neither blank nor a comment heading the next key.
    size_t last = keyLine;
    for (size_t i = keyLine + 1; i < endLine; ++i) {
      if (!t.IsBlankLine(i) && !t.IsOuterComment(i, rootIndent)) last = i;
    }
    at = t.Lines[last].Next;
  }
  out = config.substr(0, eraseBegin) + config.substr(eraseEnd, at - eraseEnd) + Items(entries, indent, t.Eol) +
        config.substr(at);
  return std::nullopt;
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

// Placing works on positions and lines; this reads the result back, so that a layout it did
// not foresee (a kept block scalar ending the list, an odd encoding) leaves the file alone.
utils::Error Verify(const YAML::Node& before, const std::string& text, const std::vector<std::string>& entries) {
  std::string joined;
  for (const auto& entry : entries) joined += entry;
  auto [added, entriesErr] = Parse(joined);
  if (!added || !added->IsSequence() || added->size() != entries.size()) return "the new jobs are not list items";
  auto [after, err] = Parse(text);
  const utils::Error misplaced = "the new jobs would not land as the last items of scrape_configs";
  if (!after) return misplaced;

  TBudget budget;
  const TPairs was = Pairs(before), now = Pairs(*after);
  bool had = false;
  bool same = now.size() >= was.size();
  for (size_t i = 0; same && i < was.size(); ++i) {
    same = Same(was[i].first, now[i].first, budget);
    if (same && was[i].first.IsScalar() && was[i].first.Scalar() == kScrapeConfigs) {
      had = true;
      same = Extends(was[i].second, now[i].second, *added, budget);
    } else if (same) {
      same = Same(was[i].second, now[i].second, budget);
    }
  }
  if (same && !had) {
    same = now.size() == was.size() + 1 && now.back().first.IsScalar() && now.back().first.Scalar() == kScrapeConfigs &&
           Extends(YAML::Node(), now.back().second, *added, budget);
  } else if (same) {
    same = now.size() == was.size();
  }
  if (budget.Exhausted) return "the configuration is too large or too deep to check the new jobs in it";
  return same ? std::nullopt : misplaced;
}

}  // namespace

std::string JobEntry(const std::string& name, const std::string& target) {
  return "\n  - job_name: \"" + name + "\"\n    static_configs:\n      - targets: [\"" + target + "\"]";
}

std::pair<std::set<std::string>, utils::Error> ScrapeTargets(const std::string& config) {
  auto [root, err] = Parse(config);
  if (!root) return {{}, err};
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
  return {hosts, std::nullopt};
}

std::pair<std::set<std::string>, utils::Error> JobNames(const std::string& config) {
  auto [root, err] = Parse(config);
  if (!root) return {{}, err};
  std::set<std::string> names;
  for (const auto& job : Jobs(*root)) {
    auto name = Field(job, "job_name");
    if (name && name->IsScalar()) names.insert(name->Scalar());
  }
  return {names, std::nullopt};
}

std::string InsertJobEntries(const std::string& config, const std::vector<std::string>& entries,
                             utils::Error& err) {
  err.reset();
  auto [root, parseErr] = Parse(config);
  if (!root) {
    err = parseErr;
    return config;
  }
  if (entries.empty()) return config;
  std::string out;
  err = Place(*root, config, entries, out);
  if (!err) err = Verify(*root, out, entries);
  return err ? config : out;
}

}  // namespace prometheus
