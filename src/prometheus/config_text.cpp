#include "src/prometheus/config_text.h"

#include <re2/re2.h>

#include <optional>
#include <string_view>
#include <vector>

#include "utils/text.h"

namespace prometheus {

namespace {

// One line of the text: [begin, end) without its newline; next is where the following line starts.
struct TLine {
  size_t Begin = 0;
  size_t End = 0;
  size_t Next = 0;
};

std::vector<TLine> Lines(const std::string& text) {
  std::vector<TLine> lines;
  size_t pos = 0;
  while (pos < text.size()) {
    size_t nl = text.find('\n', pos);
    if (nl == std::string::npos) {
      lines.push_back({pos, text.size(), text.size()});
      break;
    }
    lines.push_back({pos, nl, nl + 1});
    pos = nl + 1;
  }
  return lines;
}

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\r'; }


size_t Indent(std::string_view line) {
  size_t n = 0;
  while (n < line.size() && (line[n] == ' ' || line[n] == '\t')) ++n;
  return n;
}

// The line without a trailing comment: a "#" outside quotes that starts the line or follows a blank.
std::string_view StripComment(std::string_view line) {
  char quote = 0;
  for (size_t i = 0; i < line.size(); ++i) {
    char c = line[i];
    if (quote) {
      if (c == quote) quote = 0;
    } else if (c == '"' || c == '\'') {
      quote = c;
    } else if (c == '#' && (i == 0 || line[i - 1] == ' ' || line[i - 1] == '\t')) {
      return line.substr(0, i);
    }
  }
  return line;
}

bool IsBlankOrComment(std::string_view line) { return utils::TrimBlanks(StripComment(line)).empty(); }

// A line that opens a new top-level block (or a new document) and so ends the one before it.
// Sequence items at column 0 still belong to the block above them.
bool IsTopLevel(std::string_view line) {
  if (line.empty() || IsSpace(line[0]) || line[0] == '#') return false;
  if (line.substr(0, 3) == "---" || line.substr(0, 3) == "...") return true;
  if (line[0] == '-' && (line.size() == 1 || IsSpace(line[1]))) return false;
  return true;
}

// A scalar without its blanks and one pair of quotes.
std::string_view Unquote(std::string_view s) { return utils::Unquote(utils::TrimBlanks(s)); }

// Where the scrape_configs block sits: its key line and the first line after the block.
struct TBlock {
  size_t Key = 0;
  size_t After = 0;  // index of the next top-level line, or lines.size()
};

std::optional<TBlock> FindScrapeConfigs(const std::string& text, const std::vector<TLine>& lines) {
  static const RE2 key(R"(^scrape_configs[ \t]*:)");
  for (size_t i = 0; i < lines.size(); ++i) {
    std::string_view line(text.data() + lines[i].Begin, lines[i].End - lines[i].Begin);
    if (!RE2::PartialMatch(line, key)) continue;
    size_t j = i + 1;
    while (j < lines.size() &&
           !IsTopLevel(std::string_view(text.data() + lines[j].Begin, lines[j].End - lines[j].Begin))) {
      ++j;
    }
    return TBlock{i, j};
  }
  return std::nullopt;
}

std::string_view LineAt(const std::string& text, const TLine& l) {
  return std::string_view(text.data() + l.Begin, l.End - l.Begin);
}

// The target texts of one flow list "[a, "b", 'c']".
void FlowItems(std::string_view inside, std::vector<std::string>& out) {
  size_t pos = 0;
  while (pos <= inside.size()) {
    size_t comma = inside.find(',', pos);
    if (comma == std::string_view::npos) comma = inside.size();
    std::string_view item = Unquote(inside.substr(pos, comma - pos));
    if (!item.empty()) out.emplace_back(item);
    pos = comma + 1;
  }
}

std::string HostOf(std::string_view target) {
  if (!target.empty() && target.front() == '[') {
    size_t close = target.find(']');
    return std::string(target.substr(1, close == std::string_view::npos ? std::string_view::npos : close - 1));
  }
  size_t colon = target.rfind(':');
  return std::string(colon == std::string_view::npos ? target : target.substr(0, colon));
}

// The entry moved from its own two-blank item indentation to the list's indentation.
std::string Reindent(const std::string& entry, size_t indent) {
  if (indent == 2) return entry;
  std::string out;
  size_t pos = 0;
  while (pos <= entry.size()) {
    size_t nl = entry.find('\n', pos);
    std::string_view line(entry.data() + pos, (nl == std::string::npos ? entry.size() : nl) - pos);
    if (!line.empty()) {
      if (indent > 2) {
        out.append(indent - 2, ' ');
      } else {
        line.remove_prefix(std::min(Indent(line), size_t{2} - indent));
      }
      out.append(line);
    }
    if (nl == std::string::npos) break;
    out.push_back('\n');
    pos = nl + 1;
  }
  return out;
}

}  // namespace

std::string JobEntry(const std::string& name, const std::string& target) {
  return "\n  - job_name: \"" + name + "\"\n    static_configs:\n      - targets: [\"" + target + "\"]";
}

std::pair<std::set<std::string>, utils::Error> ScrapeTargetHosts(const std::string& config) {
  std::set<std::string> hosts;
  auto lines = Lines(config);
  auto block = FindScrapeConfigs(config, lines);
  if (!block) return {hosts, std::nullopt};
  static const RE2 targetsKey(R"(^([ \t]*(?:-[ \t]+)?)targets[ \t]*:(.*)$)");
  std::vector<std::string> items;
  for (size_t i = block->Key + 1; i < block->After; ++i) {
    std::string_view line = StripComment(LineAt(config, lines[i]));
    std::string lead, value;
    if (!RE2::FullMatch(line, targetsKey, &lead, &value)) continue;
    std::string_view v = utils::TrimBlanks(value);
    if (!v.empty() && v.front() == '[') {
      // A flow list, possibly running over several lines.
      std::string flow(v.substr(1));
      while (flow.find(']') == std::string::npos && i + 1 < block->After) {
        flow += ",";
        flow += StripComment(LineAt(config, lines[++i]));
      }
      FlowItems(std::string_view(flow).substr(0, flow.find(']')), items);
    } else if (v.empty()) {
      // A block list: items at the key's column or deeper.
      while (i + 1 < block->After) {
        std::string_view next = LineAt(config, lines[i + 1]);
        if (IsBlankOrComment(next)) {
          ++i;
          continue;
        }
        std::string_view body = utils::TrimBlanks(StripComment(next));
        if (Indent(next) < lead.size() || body.substr(0, 2) != "- ") break;
        items.emplace_back(Unquote(body.substr(2)));
        ++i;
      }
    }
  }
  for (const auto& item : items) hosts.insert(HostOf(item));
  return {hosts, std::nullopt};
}

std::pair<std::set<std::string>, utils::Error> JobNames(const std::string& config) {
  std::set<std::string> names;
  static const RE2 jobName(R"(^[ \t]*(?:-[ \t]+)?job_name[ \t]*:(.*)$)");
  for (const auto& l : Lines(config)) {
    std::string value;
    if (RE2::FullMatch(StripComment(LineAt(config, l)), jobName, &value)) names.emplace(Unquote(value));
  }
  return {names, std::nullopt};
}

std::string InsertJobEntry(const std::string& config, const std::string& entry, utils::Error& err) {
  err.reset();
  auto lines = Lines(config);
  auto block = FindScrapeConfigs(config, lines);
  if (!block) {
    std::string out = config;
    if (!out.empty() && out.back() != '\n') out += '\n';
    return out + "\nscrape_configs:" + entry + "\n";
  }

  // The key's own value: nothing (a block list follows) or an empty list written inline.
  std::string text = config;
  const TLine& key = lines[block->Key];
  size_t colon = text.find(':', key.Begin);
  std::string_view value = utils::TrimBlanks(StripComment(std::string_view(text).substr(colon + 1, key.End - colon - 1)));
  if (!value.empty()) {
    if (value != "[]" && value != "~" && value != "null" && value != "Null" && value != "NULL") {
      err = "scrape_configs is not a block list";
      return config;
    }
    // Drop the empty value and the blanks before it; a comment after it stays.
    size_t valueEnd = static_cast<size_t>(value.data() - text.data()) + value.size();
    text.erase(colon + 1, valueEnd - colon - 1);
    lines = Lines(text);
  }

  size_t indent = 2;
  for (size_t i = block->Key + 1; i < block->After; ++i) {
    std::string_view line = LineAt(text, lines[i]);
    if (IsBlankOrComment(line)) continue;
    std::string_view body = utils::TrimBlanks(line);
    if (body == "-" || body.substr(0, 2) == "- ") indent = Indent(line);
    break;
  }
  std::string item = Reindent(entry, indent) + "\n";

  if (block->After == lines.size()) return text + item;

  // Before the next top-level key: after the block's last line that is neither blank nor a
  // comment at column 0 (such comments head the next block and stay with it).
  size_t last = block->Key;
  for (size_t i = block->Key + 1; i < block->After; ++i) {
    std::string_view line = LineAt(text, lines[i]);
    if (utils::TrimBlanks(line).empty() || line[0] == '#') continue;
    last = i;
  }
  text.insert(lines[last].Next, item);
  return text;
}

std::string InsertJobEntries(const std::string& config, const std::vector<std::string>& entries, utils::Error& err) {
  std::string text = config;
  for (const std::string& entry : entries) {
    text = InsertJobEntry(text, entry, err);
    if (err) return config;
  }
  return text;
}

}  // namespace prometheus
