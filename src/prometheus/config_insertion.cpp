#include "src/prometheus/config_insertion.h"

#include <algorithm>
#include <optional>
#include <string_view>

namespace prometheus {

using platform::ErrorKind;
using platform::TResult;

namespace {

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

// A key of the map the walk stands in, as that map holds it.
struct TKey {
  std::optional<YAML::Node> Value;
  size_t Offset = 0;  // of its last occurrence
  size_t Count = 0;   // how often the map sets it
};

// The block of a key that holds a value: its lines, and where its value stands.
struct TBlock {
  size_t KeyLine = 0;
  size_t EndLine = 0;    // the first line after it
  size_t EndOffset = 0;  // the first byte after it
  size_t ValueOffset = 0;
};

// An empty value, which the list or the new block replaces, and the bytes it is written with
// (none for a null with nothing written).
struct TEmptied {
  bool Empty = false;
  size_t Begin = 0, End = 0;
};

// The walk down the path, one map after the other, to where the entries go.
class TPlacer {
 public:
  TPlacer(const YAML::Node& root, const std::string& config, const TPath& path,
          const std::vector<std::string>& entries, TAt at)
      : root_(root), config_(config), path_(path), entries_(entries), at_(at), t_(config) {}

  TResult<std::string> Place() {
    if (!root_.IsNull() && !(root_.IsMap() && root_.Style() == YAML::EmitterStyle::Block)) {
      return Refusal(ErrorKind::WriteFile, "the configuration is not a block map");
    }
    StartAtRoot();
    for (size_t i = 0; i < path_.size(); ++i) {
      const TStep& step = path_[i];
      const bool last = i + 1 == path_.size();
      const TKey key = FindKey(step.Key);
      // Prometheus refuses a key set twice; which one to extend is anyone's guess.
      if (key.Count > 1) return Refusal(ErrorKind::WriteFile, step.Key + " is set twice");
      if (!key.Value) return i == 0 ? AddTopBlock() : AddKey(i);
      const TBlock block = BlockOf(key);
      // An alias shares the node made where its anchor stands, before the key.
      if (block.ValueOffset <= key.Offset) return NotBlock(i);
      const std::optional<TEmptied> emptied = Emptied(*key.Value, block, last ? !step.Map : step.FirstItem);
      if (!emptied) return NotBlock(i);
      if (last) return AddItems(i, *key.Value, block, *emptied);
      if (emptied->Empty) return BuildInside(i, block, *emptied);
      if (!Descend(step, *key.Value, key.Offset, block)) return NotBlock(i);
    }
    return Refusal(ErrorKind::WriteFile, "nothing to place");
  }

 private:
  std::unexpected<platform::TError> NotBlock(size_t i) const {
    const TStep& step = path_[i];
    const bool list = i + 1 == path_.size() ? !step.Map : step.FirstItem;
    return Refusal(ErrorKind::WriteFile, step.Key + (list ? " is not a block list" : " is not a block map"));
  }

  // The walk starts in the root map, whose block is the first document.
  void StartAtRoot() {
    firstKeyLine_ = t_.Lines.size();
    if (root_.IsMap()) {
      for (const auto& pair : root_) firstKeyLine_ = std::min(firstKeyLine_, t_.LineOf(t_.Offset(pair.first.Mark())));
    }
    rootIndent_ = firstKeyLine_ < t_.Lines.size() ? t_.Indent(firstKeyLine_) : 0;
    map_.emplace(root_);
    mapIndent_ = rootIndent_;
    mapKeyLine_ = 0;
    mapEndLine_ = t_.MarkerLine(firstKeyLine_ < t_.Lines.size() ? firstKeyLine_ + 1 : 0);
  }

  // The key in the map the walk stands in; the offsets of all its keys bound the blocks below.
  TKey FindKey(const std::string& name) {
    TKey key;
    if (!map_->IsMap()) return key;
    for (const auto& pair : *map_) {
      const size_t off = t_.Offset(pair.first.Mark());
      bounds_.push_back(off);
      if (pair.first.IsScalar() && pair.first.Scalar() == name) {
        ++key.Count;
        key.Offset = off;
        key.Value.emplace(pair.second);
      }
    }
    return key;
  }

  // The key's block runs to the next key of any map around it or the end of the document.
  TBlock BlockOf(const TKey& key) const {
    TBlock block;
    block.KeyLine = t_.LineOf(key.Offset);
    block.EndLine = t_.MarkerLine(block.KeyLine + 1);
    for (size_t off : bounds_) {
      if (off > key.Offset) block.EndLine = std::min(block.EndLine, t_.LineOf(off));
    }
    block.EndOffset = block.EndLine < t_.Lines.size() ? t_.Lines[block.EndLine].Begin : config_.size();
    block.ValueOffset = t_.Offset(key.Value->Mark());
    return block;
  }

  // What stands at the key: an empty value (written out or not), a block of the kind the path
  // needs there (a list, or a map), or nothing that can be extended as text.
  std::optional<TEmptied> Emptied(const YAML::Node& value, const TBlock& block, bool list) const {
    const size_t valueOff = block.ValueOffset;
    TEmptied emptied;
    if (value.IsNull()) {
      emptied.Empty = true;
      // A null with nothing written has the position of whatever follows the block.
      if (valueOff < block.EndOffset) {
        size_t length = NullLiteralLength(config_, valueOff);
        if (length == 0) return std::nullopt;
        emptied.Begin = valueOff;
        emptied.End = valueOff + length;
      }
    } else if ((value.IsSequence() && list) || (value.IsMap() && !list)) {
      if (value.Style() == YAML::EmitterStyle::Flow) {
        const char open = value.IsSequence() ? '[' : '{', shut = value.IsSequence() ? ']' : '}';
        if (value.size() != 0 || config_[valueOff] != open) return std::nullopt;
        size_t close = config_.find_first_not_of(" \t", valueOff + 1);
        if (close == std::string::npos || config_[close] != shut) return std::nullopt;
        emptied.Empty = true;
        emptied.Begin = valueOff;
        emptied.End = close + 1;
      }
    } else {
      return std::nullopt;
    }
    return emptied;
  }

  // The first key is missing: its block goes at the end of the first document, before "---"
  // or "...", else at the end.
  TResult<std::string> AddTopBlock() {
    size_t from = t_.Lines.size();
    if (root_.IsMap()) {
      from = firstKeyLine_ + 1;
    } else if (!root_.Mark().is_null()) {
      from = t_.LineOf(t_.Offset(root_.Mark()));  // an empty document's "position" is what follows it
    }
    const size_t end = t_.MarkerLine(from);
    const std::string block = t_.Eol + Build(path_, 0, rootIndent_, entries_, t_.Eol);
    if (end == t_.Lines.size()) {
      out_ = config_;
      if (!out_.empty() && out_.back() != '\n') out_ += t_.Eol;
      out_ += block;
    } else {
      const size_t at = t_.Lines[end].Begin;
      out_ = config_.substr(0, at) + block + config_.substr(at);
    }
    return out_;
  }

  // A nested map gains the missing key of step i as its last one.
  TResult<std::string> AddKey(size_t i) {
    std::string block = Build(path_, i, mapIndent_, entries_, t_.Eol);
    if (!block.ends_with('\n')) block += t_.Eol;
    Splice(0, 0, After(mapKeyLine_, mapEndLine_, outerIndent_), block);
    return out_;
  }

  // The list (or map) at the end of the path gains the entries as its last items, at its own
  // indentation.
  TResult<std::string> AddItems(size_t i, const YAML::Node& value, const TBlock& block, const TEmptied& emptied) {
    size_t indent = mapIndent_ + 2;
    if (!emptied.Empty) {
      const auto first = path_[i].Map ? FirstKeyOffset(t_, value) : FirstDash(config_, block.ValueOffset);
      if (!first) return NotBlock(i);
      indent = *first - t_.Lines[t_.LineOf(*first)].Begin;
      if (at_ == TAt::First) {
        Splice(0, 0, t_.Lines[block.KeyLine].Next, Items(entries_, indent, t_.Eol));
        return out_;
      }
    }
    Splice(emptied.Begin, emptied.End, After(block.KeyLine, block.EndLine, mapIndent_), Items(entries_, indent, t_.Eol));
    return out_;
  }

  // The rest of the path, from step i on, is built inside the emptied key.
  TResult<std::string> BuildInside(size_t i, const TBlock& block, const TEmptied& emptied) {
    std::string text;
    if (path_[i].FirstItem) {
      text = Build(path_, i + 1, mapIndent_ + 4, entries_, t_.Eol);
      text.replace(0, mapIndent_ + 4, std::string(mapIndent_ + 2, ' ') + "- ");
    } else {
      text = Build(path_, i + 1, mapIndent_ + 2, entries_, t_.Eol);
    }
    if (!text.ends_with('\n')) text += t_.Eol;
    Splice(emptied.Begin, emptied.End, After(block.KeyLine, block.EndLine, mapIndent_), text);
    return out_;
  }

  // Down into the value (or its first item), which must be a block map; false where it is not.
  bool Descend(const TStep& step, const YAML::Node& value, size_t keyOff, const TBlock& block) {
    size_t endLine = block.EndLine;
    std::optional<YAML::Node> inner;
    if (step.FirstItem) {
      auto it = value.begin();
      inner.emplace(*it);
      // The first item's block ends where the second begins.
      if (++it != value.end()) endLine = std::min(endLine, t_.LineOf(t_.Offset(it->Mark())));
    } else {
      inner.emplace(value);
    }
    const auto firstKey = FirstKeyOffset(t_, *inner);
    if (!firstKey || *firstKey <= keyOff) return false;
    outerIndent_ = mapIndent_;
    mapIndent_ = *firstKey - t_.Lines[t_.LineOf(*firstKey)].Begin;
    mapKeyLine_ = block.KeyLine;
    mapEndLine_ = endLine;
    map_.reset();
    map_.emplace(*inner);
    return true;
  }

  // After the last line of a block (key line excluded from the search) that is neither blank
  // nor a comment heading what follows it.
  size_t After(size_t keyLine, size_t endLine, size_t outer) const {
    if (endLine >= t_.Lines.size()) return config_.size();
    size_t last = keyLine;
    for (size_t i = keyLine + 1; i < endLine && i < t_.Lines.size(); ++i) {
      if (!t_.IsBlankLine(i) && !t_.IsOuterComment(i, outer)) last = i;
    }
    return t_.Lines[last].Next;
  }

  // text inserted at `at` with [eraseBegin, eraseEnd) erased before it; a text that does not
  // begin on a line of its own gets one.
  void Splice(size_t eraseBegin, size_t eraseEnd, size_t at, std::string text) {
    // The blanks before an erased value go with it; a comment after it stays.
    while (eraseEnd > 0 && eraseBegin > 0 && (config_[eraseBegin - 1] == ' ' || config_[eraseBegin - 1] == '\t')) {
      --eraseBegin;
    }
    if (at > 0 && config_[at - 1] != '\n' && !text.starts_with('\n') && !text.starts_with('\r')) text = t_.Eol + text;
    out_ = config_.substr(0, eraseBegin) + config_.substr(eraseEnd, at - eraseEnd) + text + config_.substr(at);
  }

  const YAML::Node& root_;
  const std::string& config_;
  const TPath& path_;
  const std::vector<std::string>& entries_;
  const TAt at_;
  std::string out_;
  const TLayout t_;
  size_t firstKeyLine_ = 0;
  size_t rootIndent_ = 0;
  // The map the walk stands in, its indentation, and where its block runs (the root's: the
  // first document; a nested one's: the lines after its key up to the next key of any map
  // around it).
  std::optional<YAML::Node> map_;
  size_t mapIndent_ = 0;
  size_t mapKeyLine_ = 0, mapEndLine_ = 0;
  size_t outerIndent_ = 0;     // the indentation of the map around this one: its comments head its keys
  std::vector<size_t> bounds_;  // offsets of later keys (and items) of every map on the way
};

}  // namespace

TResult<std::string> Place(const YAML::Node& root, const std::string& config, const TPath& path,
                           const std::vector<std::string>& entries, TAt at) {
  return TPlacer(root, config, path, entries, at).Place();
}

}  // namespace prometheus
