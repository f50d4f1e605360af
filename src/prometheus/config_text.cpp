#include "src/prometheus/config_text.h"

#include <yaml-cpp/yaml.h>

#include <algorithm>
#include <optional>
#include <string_view>

#include "src/prometheus/config_insertion.h"
#include "src/prometheus/config_layout.h"
#include "src/prometheus/config_verification.h"

namespace prometheus {

using platform::TResult;

namespace {

const std::string kScrapeConfigs = "scrape_configs";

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

}  // namespace

// An IPv6 address loses its brackets, a bare one (more than one colon, no brackets) has no port,
// and localhost is the loopback address (Debian's own configuration scrapes its exporter as
// localhost:9100).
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

namespace {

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
    node.emplace(*next);  // the node held is destroyed first, never assigned to
  }
  return node;
}

// An Alertmanager entry that reaches a target as written: over plain HTTP at its root, with
// nothing that would change where or how it is asked.
bool IsPlainEntry(const YAML::Node& manager) {
  static const std::set<std::string> kPlain = {"static_configs", "timeout", "api_version", "follow_redirects",
                                               "enable_http2"};
  if (!manager.IsMap()) return false;
  for (const auto& pair : manager) {
    if (!pair.first.IsScalar()) return false;
    const std::string& key = pair.first.Scalar();
    if (key == "scheme" && pair.second.IsScalar() && pair.second.Scalar() == "http") continue;
    if (!kPlain.contains(key)) return false;
  }
  return true;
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

TResult<std::string> InsertAt(const std::string& config, const TPath& path, const std::vector<std::string>& entries) {
  return InsertItems(config, path, entries);
}

TResult<std::string> InsertJobEntries(const std::string& config, const std::vector<std::string>& entries) {
  return InsertItems(config, {{kScrapeConfigs}}, entries);
}

std::string RuleFileEntry(const std::string& path) { return "  - \"" + path + "\""; }

TResult<std::string> InsertRuleFile(const std::string& config, const std::string& path) {
  return InsertItems(config, {{"rule_files"}}, {RuleFileEntry(path)});
}

TResult<std::string> AddAlertmanager(const std::string& config, const std::string& address) {
  return InsertItems(config, {{"alerting"}, {"alertmanagers"}},
                     {"  - static_configs:\n      - targets: [\"" + address + "\"]"});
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

TResult<bool> NamesAlertmanager(const std::string& config, const std::string& address) {
  const auto root = Parse(config);
  if (!root) return platform::Fail(root.error());
  auto managers = At(*root, {"alerting", "alertmanagers"});
  for (const auto& manager : managers ? Items(*managers) : std::vector<YAML::Node>{}) {
    if (!IsPlainEntry(manager)) continue;
    auto statics = Field(manager, "static_configs");
    for (const auto& group : statics ? Items(*statics) : std::vector<YAML::Node>{}) {
      auto targets = Field(group, "targets");
      for (const auto& target : targets ? Items(*targets) : std::vector<YAML::Node>{}) {
        if (target.IsScalar() && TargetKey(target.Scalar()) == TargetKey(address)) return true;
      }
    }
  }
  return false;
}

}  // namespace prometheus
