#include "src/prometheus/config_layout.h"

namespace prometheus {

// The first document of text, as Prometheus reads it, or where the text stops being YAML.
platform::TResult<YAML::Node> Parse(const std::string& text) {
  using platform::ErrorKind;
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

std::optional<YAML::Node> ValueOf(const YAML::Node& map, const std::string& key) {
  if (!map.IsMap()) return std::nullopt;
  for (const auto& pair : map) {
    if (pair.first.IsScalar() && pair.first.Scalar() == key) return pair.second;
  }
  return std::nullopt;
}

std::string ScalarOf(const YAML::Node& map, const std::string& key) {
  const auto value = ValueOf(map, key);
  return value && value->IsScalar() ? value->Scalar() : "";
}

}  // namespace prometheus
