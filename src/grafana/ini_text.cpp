#include "src/grafana/ini_text.h"

#include "utils/text.h"

namespace grafana {

namespace {

// A value as the ini reader takes it from the text after "=".
std::string ValueOf(std::string_view raw) {
  std::string_view value = utils::TrimBlanks(raw);
  for (std::string_view quote : {std::string_view("\"\"\""), std::string_view("`")}) {
    if (value.size() > quote.size() && value.starts_with(quote)) {
      const size_t end = value.rfind(quote);
      if (end >= quote.size()) return std::string(value.substr(quote.size(), end - quote.size()));
    }
  }
  value = utils::TrimBlanks(value.substr(0, value.find_first_of("#;")));
  if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front())
    value = value.substr(1, value.size() - 2);
  return std::string(value);
}

}  // namespace

std::optional<std::string> IniValue(std::string_view text, std::string_view section, std::string_view key) {
  std::optional<std::string> found;
  std::string_view current;
  while (!text.empty()) {
    const size_t newline = text.find('\n');
    const std::string_view line = utils::TrimBlanks(text.substr(0, newline));
    text.remove_prefix(newline == std::string_view::npos ? text.size() : newline + 1);
    if (line.empty() || line.front() == ';' || line.front() == '#') continue;
    if (line.front() == '[') {
      const size_t close = line.find(']');
      current = close == std::string_view::npos ? line.substr(1) : utils::TrimBlanks(line.substr(1, close - 1));
      continue;
    }
    const size_t equals = line.find_first_of("=:");
    if (current != section || equals == std::string_view::npos) continue;
    if (utils::TrimBlanks(line.substr(0, equals)) == key) found = ValueOf(line.substr(equals + 1));
  }
  return found;
}

}  // namespace grafana
