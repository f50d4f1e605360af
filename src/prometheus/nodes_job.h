#pragma once
// The tool's scrape job in prometheus.yml: one job (kNodesJob) that reads every host from the
// discovery file, so that loading the configuration costs the same for ten hosts or ten thousand;
// the static jobs that earlier runs wrote, one per host, move into that file; and this server's
// shard, where several servers share the hosts.
#include <optional>
#include <string>
#include <vector>

#include "platform/error.h"

namespace prometheus {

// Shard K of N: this server scrapes the hosts whose address hashes (hashmod) to K-1 modulo N.
struct TShard {
  int K = 1;
  int N = 1;
  bool operator==(const TShard&) const = default;
};

// The job as the tool writes it (a scrape_configs item, as JobEntry makes one): file discovery of
// the discovery file, which Prometheus also reads again every 30 s (a change it missed while it
// started or reloaded arrives within that time); with a shard, the relabelling that keeps only
// this server's share.
std::string NodesJobEntry(const std::optional<TShard>& shard);

// A job that an earlier run wrote: a name the tool gives, one static target, nothing else.
struct TStaticNode {
  std::string Name;
  std::string Target;
};

// The configuration with the tool's job, and the static node jobs it held moved out.
struct TNodesConfig {
  std::string Text;
  std::vector<TStaticNode> Moved;  // in the configuration's order
};

// config with the static node jobs cut out (every other job stays byte for byte) and the tool's
// job in it: as shard says where one is given (the job replaced where it differs), else as it
// stands, or as NodesJobEntry makes it where there is none. Fails, saying why, where the jobs
// cannot be changed as text.
platform::TResult<TNodesConfig> WithNodesJob(const std::string& config, const std::optional<TShard>& shard);

// config with tavi_shard: "K" among global's external_labels, replacing another value of it.
platform::TResult<std::string> WithShardLabel(const std::string& config, const TShard& shard);

}  // namespace prometheus
