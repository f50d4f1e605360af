#pragma once
// The options for more hosts than one server holds: -shard, and -remote-write with its basic
// auth. Each value is checked before any section starts; a refused one is exit 2 naming the
// option, the value and what it takes.
#include <optional>
#include <string>

#include "platform/disk.h"
#include "platform/error.h"
#include "src/prometheus/nodes_job.h"
#include "src/prometheus/options.h"
#include "src/prometheus/remote_write_text.h"

namespace prometheus {

struct TSettings;

// The largest number of shards -shard takes.
inline constexpr int kMaxShards = 1000;

// "K/N", both numbers without leading zeros, 1 <= K <= N <= kMaxShards; nothing otherwise.
std::optional<TShard> ParseShard(const std::string& text);

// -shard and -remote-write (with its user and the password from its file, which must be root's
// and readable by root alone) into settings; disk reads the password file.
platform::TResult<> CheckScaleOptions(const TOptions& options, platform::TDisk& disk, TSettings& settings);

// Refuses any of these options for a run (or -status, or -notify-test) that does not configure
// Prometheus, where they would do nothing.
platform::TResult<> RefuseScaleOptions(const TOptions& options);

}  // namespace prometheus
