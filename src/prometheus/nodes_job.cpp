#include "src/prometheus/nodes_job.h"

#include "src/prometheus/config_cut.h"
#include "src/prometheus/config_layout.h"
#include "src/prometheus/config_text.h"
#include "src/prometheus/config_verification.h"
#include "src/prometheus/paths.h"
#include "src/prometheus/targets_text.h"

namespace prometheus {

using platform::TResult;

namespace {

const std::string kShardLabel = "tavi_shard";

// The value of key in a map, where it is there.
std::optional<YAML::Node> Value(const YAML::Node& map, const std::string& key) {
  if (!map.IsMap()) return std::nullopt;
  for (const auto& pair : map) {
    if (pair.first.IsScalar() && pair.first.Scalar() == key) return pair.second;
  }
  return std::nullopt;
}

// The one item of a list of one, where it is that.
std::optional<YAML::Node> Single(const std::optional<YAML::Node>& list) {
  if (!list || !list->IsSequence() || list->size() != 1) return std::nullopt;
  return (*list)[0];
}

// The static node job that item is, where it is one.
std::optional<TStaticNode> StaticNode(const YAML::Node& job) {
  if (!job.IsMap() || job.size() != 2) return std::nullopt;
  const auto name = Value(job, "job_name");
  const auto group = Single(Value(job, "static_configs"));
  if (!name || !name->IsScalar() || !IsNodeJobName(name->Scalar()) || !group || !group->IsMap() || group->size() != 1) {
    return std::nullopt;
  }
  const auto target = Single(Value(*group, "targets"));
  if (!target || !target->IsScalar() || target->Scalar().empty()) return std::nullopt;
  return TStaticNode{name->Scalar(), target->Scalar()};
}

}  // namespace

std::string NodesJobEntry(const std::optional<TShard>& shard) {
  std::string job = "\n  - job_name: \"" + std::string(kNodesJob) + "\"\n    file_sd_configs:\n      - files: [\"" +
                    kTargetsFile + "\"]\n        refresh_interval: 30s";
  if (shard) {
    job += "\n    relabel_configs:\n      - source_labels: [__address__]\n        modulus: " + std::to_string(shard->N) +
           "\n        target_label: __tmp_hash\n        action: hashmod\n      - source_labels: [__tmp_hash]\n"
           "        regex: \"" + std::to_string(shard->K - 1) + "\"\n        action: keep";
  }
  return job;
}

TResult<TNodesConfig> WithNodesJob(const std::string& config, const std::optional<TShard>& shard) {
  TRY_VALUE(const YAML::Node root, Parse(config));
  const auto jobs = Value(root, "scrape_configs");
  TNodesConfig next;
  std::vector<size_t> cut;
  std::optional<size_t> own;
  const std::vector<YAML::Node> items = jobs ? Items(*jobs) : std::vector<YAML::Node>{};
  for (size_t i = 0; i < items.size(); ++i) {
    if (auto moved = StaticNode(items[i])) {
      next.Moved.push_back(std::move(*moved));
      cut.push_back(i);
    }
    const auto name = Value(items[i], "job_name");
    if (name && name->IsScalar() && name->Scalar() == kNodesJob) own = i;
  }
  const std::string entry = NodesJobEntry(shard);
  bool add = !own;
  if (own && shard) {
    TRY_VALUE(const YAML::Node wanted, Parse(entry));
    add = !SameNodes(items[*own], wanted[0]);
    if (add) cut.push_back(*own);
  }
  TRY_VALUE(next.Text, CutItems(root, config, {{"scrape_configs"}}, cut));
  if (add) {
    TRY_VALUE(next.Text, InsertJobEntries(next.Text, {entry}));
  }
  return next;
}

TResult<std::string> WithShardLabel(const std::string& config, const TShard& shard) {
  const std::string value = std::to_string(shard.K);
  TRY_VALUE(const YAML::Node root, Parse(config));
  const auto labels = Value(root, "global") ? Value(*Value(root, "global"), "external_labels") : std::nullopt;
  const TPath path = {{"global"}, {"external_labels", false, true}};
  std::string text = config;
  if (labels && labels->IsMap()) {
    size_t index = 0;
    for (const auto& pair : *labels) {
      if (pair.first.IsScalar() && pair.first.Scalar() == kShardLabel) {
        if (pair.second.IsScalar() && pair.second.Scalar() == value) return config;
        TRY_VALUE(text, CutItems(root, config, path, {index}));
        break;
      }
      ++index;
    }
  }
  return InsertAt(text, path, {"  " + kShardLabel + ": \"" + value + "\""});
}

}  // namespace prometheus
