#include "src/prometheus/alertmanager_log.h"

#include <re2/re2.h>

#include <ctime>

namespace prometheus {

namespace {

std::string Field(const std::vector<std::pair<std::string, std::string>>& fields, std::string_view key) {
  for (const auto& [name, value] : fields)
    if (name == key) return value;
  return "";
}

// Alertmanager's words without the retry loop's own ("notify retry canceled after 7 attempts: ").
std::string WithoutRetryCount(const std::string& error) {
  static const RE2 count(R"(^notify retry canceled (?:due to unrecoverable error )?after [0-9]+ attempts: )");
  std::string out = error;
  RE2::Replace(&out, count, "");
  return out;
}

// The integrations an error line names inside its err=, each with its own words: several are
// joined by "; " before the next "receiver/kind[i]: ".
std::vector<TFailure> GiveUps(const std::string& err) {
  static const RE2 head(R"((?:^|; )([A-Za-z0-9_.:-]+)/([a-z]+\[[0-9]+\]): )");
  std::vector<TFailure> out;
  std::vector<std::pair<size_t, size_t>> words;  // where each one's words begin and end
  re2::StringPiece match[3];
  size_t from = 0;
  while (from <= err.size() && head.Match(err, from, err.size(), RE2::UNANCHORED, match, 3)) {
    const size_t at = static_cast<size_t>(match[0].data() - err.data());
    if (!words.empty()) words.back().second = at;
    out.push_back({std::string(match[1]), std::string(match[2]), "", 0, true});
    from = at + match[0].size();
    words.emplace_back(from, err.size());
  }
  for (size_t i = 0; i < out.size(); ++i)
    out[i].Error = WithoutRetryCount(err.substr(words[i].first, words[i].second - words[i].first));
  return out;
}

}  // namespace

std::vector<std::pair<std::string, std::string>> ParseLogfmt(std::string_view line) {
  std::vector<std::pair<std::string, std::string>> fields;
  size_t pos = 0;
  while (pos < line.size()) {
    while (pos < line.size() && line[pos] == ' ') ++pos;
    const size_t start = pos;
    while (pos < line.size() && line[pos] != '=' && line[pos] != ' ') ++pos;
    std::string key(line.substr(start, pos - start));
    std::string value;
    if (pos < line.size() && line[pos] == '=') {
      ++pos;
      if (pos < line.size() && line[pos] == '"') {
        for (++pos; pos < line.size() && line[pos] != '"'; ++pos) {
          if (line[pos] == '\\' && pos + 1 < line.size()) {
            const char e = line[++pos];
            value += e == 'n' ? '\n' : e == 't' ? '\t' : e;
          } else {
            value += line[pos];
          }
        }
        ++pos;
      } else {
        const size_t end = std::min(line.find(' ', pos), line.size());
        value = line.substr(pos, end - pos);
        pos = end;
      }
    }
    if (!key.empty()) fields.emplace_back(std::move(key), std::move(value));
  }
  return fields;
}

std::vector<TFailure> FailuresOf(std::string_view line) {
  const auto fields = ParseLogfmt(line);
  const std::string level = Field(fields, "level");
  if (level != "warn" && level != "error") return {};
  const std::string err = Field(fields, "err");
  const double at = ParseLogTime(Field(fields, "ts")).value_or(0);
  std::vector<TFailure> failures;
  if (const std::string receiver = Field(fields, "receiver"); !receiver.empty()) {
    const std::string integration = Field(fields, "integration");
    if (integration.empty()) return {};
    failures.push_back({receiver, integration, WithoutRetryCount(err), at, level == "error"});
  } else if (Field(fields, "component") == "dispatcher") {
    failures = GiveUps(err);
    for (TFailure& failure : failures) failure.At = at;
  }
  return failures;
}

std::vector<TFailure> FailuresSince(std::string_view lines, double since) {
  std::vector<TFailure> failures;
  while (!lines.empty()) {
    const size_t nl = lines.find('\n');
    for (TFailure& failure : FailuresOf(lines.substr(0, nl)))
      if (failure.At >= since) failures.push_back(std::move(failure));
    lines.remove_prefix(nl == std::string_view::npos ? lines.size() : nl + 1);
  }
  return failures;
}

std::string MaskSecrets(std::string text, const std::vector<std::string>& secrets) {
  for (const std::string& secret : secrets) {
    if (secret.empty()) continue;
    for (size_t at = text.find(secret); at != std::string::npos; at = text.find(secret, at + 8))
      text.replace(at, secret.size(), "<secret>");
  }
  static const RE2 bot(R"(/bot[^/\s"]+/)");
  RE2::GlobalReplace(&text, bot, "/bot<secret>/");
  return text;
}

std::optional<double> ParseLogTime(const std::string& text) {
  static const RE2 form(R"(([0-9]{4})-([0-9]{2})-([0-9]{2})T([0-9]{2}):([0-9]{2}):([0-9]{2})(\.[0-9]+)?Z)");
  std::tm tm{};
  std::string fraction;
  if (!RE2::FullMatch(text, form, &tm.tm_year, &tm.tm_mon, &tm.tm_mday, &tm.tm_hour, &tm.tm_min, &tm.tm_sec, &fraction))
    return std::nullopt;
  tm.tm_year -= 1900;
  tm.tm_mon -= 1;
  return static_cast<double>(timegm(&tm)) + (fraction.empty() ? 0.0 : std::stod("0" + fraction));
}

}  // namespace prometheus
