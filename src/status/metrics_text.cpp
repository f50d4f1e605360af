#include "src/status/metrics_text.h"

#include <cctype>
#include <charconv>

namespace status {

namespace {

bool NameChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == ':'; }

// label="value",... up to the closing brace; pos is just past "{" and ends just past "}".
bool ParseLabels(std::string_view line, size_t& pos, std::map<std::string, std::string>& labels) {
  for (;;) {
    while (pos < line.size() && (line[pos] == ' ' || line[pos] == ',')) ++pos;
    if (pos < line.size() && line[pos] == '}') {
      ++pos;
      return true;
    }
    const size_t start = pos;
    while (pos < line.size() && NameChar(line[pos])) ++pos;
    if (pos == start || pos + 1 >= line.size() || line[pos] != '=' || line[pos + 1] != '"') return false;
    std::string name(line.substr(start, pos - start));
    pos += 2;
    std::string value;
    for (;; ++pos) {
      if (pos >= line.size()) return false;
      const char c = line[pos];
      if (c == '"') break;
      if (c == '\\' && pos + 1 < line.size()) {
        const char e = line[++pos];
        value += e == 'n' ? '\n' : e;
      } else {
        value += c;
      }
    }
    ++pos;
    labels[std::move(name)] = std::move(value);
  }
}

}  // namespace

std::vector<TSample> ParseSamples(std::string_view text, const std::set<std::string>& names, size_t max) {
  std::vector<TSample> samples;
  while (!text.empty() && samples.size() < max) {
    const size_t nl = text.find('\n');
    std::string_view line = text.substr(0, nl);
    text.remove_prefix(nl == std::string_view::npos ? text.size() : nl + 1);
    if (line.empty() || line[0] == '#') continue;
    size_t pos = 0;
    while (pos < line.size() && NameChar(line[pos])) ++pos;
    const std::string name(line.substr(0, pos));
    if (name.empty() || !names.count(name)) continue;
    TSample sample{name, {}, 0};
    if (pos < line.size() && line[pos] == '{') {
      ++pos;
      if (!ParseLabels(line, pos, sample.Labels)) continue;
    }
    while (pos < line.size() && line[pos] == ' ') ++pos;
    const size_t end = std::min(line.find(' ', pos), line.size());
    // Whatever the locale: the page always writes a decimal point.
    const char* first = line.data() + pos;
    const char* last = line.data() + end;
    if (*first == '+') ++first;
    const auto [stop, err] = std::from_chars(first, last, sample.Value);
    if (first == last || err != std::errc() || stop != last) continue;
    samples.push_back(std::move(sample));
  }
  return samples;
}

}  // namespace status
