#include "src/prometheus/alertmanager_routing.h"

#include <re2/re2.h>

#include <algorithm>
#include <optional>

#include "src/prometheus/config_layout.h"
#include "utils/text.h"

namespace prometheus {

namespace {

// A routing tree deeper than this is no configuration anyone wrote.
constexpr int kMaxDepth = 64;

std::string LabelOf(const TLabels& labels, const std::string& name) {
  const auto found = labels.find(name);
  return found == labels.end() ? "" : found->second;
}

// Whether value matches pattern whole, as Alertmanager anchors its regular expressions.
bool Anchored(const std::string& pattern, const std::string& value) {
  const RE2 re("^(?:" + pattern + ")$", RE2::Quiet);
  return re.ok() && RE2::FullMatch(value, re);
}

bool OneMatcherHolds(std::string_view text, const TLabels& labels) {
  static const RE2 form(R"(\s*([A-Za-z_][A-Za-z0-9_]*)\s*(=~|!~|!=|=)\s*(.*?)\s*)");
  std::string name, op, raw;
  if (!RE2::FullMatch(text, form, &name, &op, &raw)) return false;
  std::string value = raw;
  if (raw.size() >= 2 && raw.front() == '"' && raw.back() == '"') {
    value.clear();
    for (size_t i = 1; i + 1 < raw.size(); ++i) {
      if (raw[i] == '\\' && i + 2 < raw.size()) ++i;
      value += raw[i];
    }
  }
  const std::string label = LabelOf(labels, name);
  if (op == "=") return label == value;
  if (op == "!=") return label != value;
  const bool matches = Anchored(value, label);
  return op == "=~" ? matches : !matches;
}

// Every matcher of the route (matchers, match, match_re) holds.
bool RouteMatches(const YAML::Node& route, const TLabels& labels) {
  if (const auto matchers = ValueOf(route, "matchers"); matchers && matchers->IsSequence()) {
    for (const auto& m : *matchers)
      if (!m.IsScalar() || !MatchersHold(m.Scalar(), labels)) return false;
  }
  if (const auto match = ValueOf(route, "match"); match && match->IsMap()) {
    for (const auto& pair : *match)
      if (LabelOf(labels, pair.first.Scalar()) != (pair.second.IsScalar() ? pair.second.Scalar() : "")) return false;
  }
  if (const auto match = ValueOf(route, "match_re"); match && match->IsMap()) {
    for (const auto& pair : *match)
      if (!Anchored(pair.second.IsScalar() ? pair.second.Scalar() : "", LabelOf(labels, pair.first.Scalar())))
        return false;
  }
  return true;
}

// The receivers of route's subtree for labels; false where the route does not match.
bool Walk(const YAML::Node& route, const TLabels& labels, const std::string& inherited, int depth,
          std::vector<std::string>& out) {
  if (depth > kMaxDepth || !route.IsMap() || (depth > 0 && !RouteMatches(route, labels))) return false;
  const std::string receiver = ScalarOf(route, "receiver").empty() ? inherited : ScalarOf(route, "receiver");
  bool matched = false;
  if (const auto routes = ValueOf(route, "routes"); routes && routes->IsSequence()) {
    for (const auto& child : *routes) {
      if (!Walk(child, labels, receiver, depth + 1, out)) continue;
      matched = true;
      const auto goOn = ValueOf(child, "continue");
      if (!goOn || !goOn->IsScalar() || goOn->Scalar() != "true") break;
    }
  }
  if (!matched && std::find(out.begin(), out.end(), receiver) == out.end()) out.push_back(receiver);
  return true;
}

// The destination an integration of kind names.
std::string DestinationOf(const std::string& kind, const YAML::Node& config) {
  if (kind == "email") return ScalarOf(config, "to");
  if (kind == "webhook") return ScalarOf(config, "url");
  if (kind == "telegram") return ScalarOf(config, "chat_id");
  return "";
}

// A destination the example file holds in place of a real one: a domain reserved for examples,
// or a key written as <team-X-key>.
bool IsPlaceholder(const YAML::Node& config) {
  static const RE2 reserved(R"((?i)(?:@|://|\.)(?:[a-z0-9-]+\.)*example(?:\.(?:org|com|net))?(?:[>:/,\s]|$))");
  if (!config.IsMap()) return false;
  for (const auto& pair : config) {
    if (!pair.second.IsScalar()) continue;
    const std::string& value = pair.second.Scalar();
    const std::string key = pair.first.Scalar();
    if ((key == "to" || key == "url") && RE2::PartialMatch(value, reserved)) return true;
    if (key.ends_with("_key") && value.starts_with('<') && value.ends_with('>')) return true;
  }
  return false;
}

}  // namespace

bool MatchersHold(const std::string& matchers, const TLabels& labels) {
  std::string_view text = utils::TrimBlanks(matchers);
  if (text.starts_with('{') && text.ends_with('}')) text = text.substr(1, text.size() - 2);
  // Matchers are separated by commas outside quotes.
  size_t start = 0;
  bool quoted = false;
  for (size_t i = 0; i <= text.size(); ++i) {
    if (i < text.size() && text[i] == '\\' && quoted) {
      ++i;
    } else if (i < text.size() && text[i] == '"') {
      quoted = !quoted;
    } else if (i == text.size() || (text[i] == ',' && !quoted)) {
      if (!OneMatcherHolds(text.substr(start, i - start), labels)) return false;
      start = i + 1;
    }
  }
  return true;
}

std::vector<std::string> ReceiversFor(const YAML::Node& root, const TLabels& labels) {
  std::vector<std::string> out;
  if (const auto route = ValueOf(root, "route")) Walk(*route, labels, "", 0, out);
  return out;
}

std::vector<TIntegration> IntegrationsOf(const YAML::Node& root, const std::string& receiver) {
  std::vector<TIntegration> out;
  const auto receivers = ValueOf(root, "receivers");
  if (!receivers || !receivers->IsSequence()) return out;
  for (const auto& item : *receivers) {
    if (ScalarOf(item, "name") != receiver || !item.IsMap()) continue;
    for (const auto& pair : item) {
      const std::string key = pair.first.IsScalar() ? pair.first.Scalar() : "";
      if (!key.ends_with("_configs") || !pair.second.IsSequence()) continue;
      const std::string kind = key.substr(0, key.size() - 8);
      size_t index = 0;
      for (const auto& config : pair.second)
        out.push_back({receiver, kind, index++, DestinationOf(kind, config), IsPlaceholder(config)});
    }
    break;
  }
  return out;
}

std::vector<std::string> LoggedSecrets(const YAML::Node& root) {
  std::vector<std::string> secrets;
  const auto receivers = ValueOf(root, "receivers");
  if (!receivers || !receivers->IsSequence()) return secrets;
  for (const auto& item : *receivers) {
    const auto configs = ValueOf(item, "telegram_configs");
    if (!configs || !configs->IsSequence()) continue;
    for (const auto& config : *configs)
      if (const std::string token = ScalarOf(config, "bot_token"); !token.empty()) secrets.push_back(token);
  }
  return secrets;
}

}  // namespace prometheus
