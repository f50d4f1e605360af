#pragma once
// The Prometheus section's own options, checked before any section starts: a value that is wrong
// ends the run with exit 2, naming the option, the value and what it may be. The table of
// sections reaches them through the section's entry.
#include "platform/disk.h"
#include "platform/error.h"
#include <optional>

#include "src/prometheus/nodes_job.h"
#include "src/prometheus/notify_options.h"
#include "src/prometheus/options.h"
#include "src/prometheus/remote_write_text.h"
#include "src/prometheus/scan_plan.h"
#include "src/section.h"

namespace prometheus {

// What the section takes from the command line, checked.
struct TSettings {
  TScanPlan Scan;  // where configure looks for nodes
  std::optional<TNotifySettings> Notify;  // where alerts go; nothing: Alertmanager's configuration stays
  // Nothing: as earlier runs left it.
  std::optional<TShard> Shard;
  std::optional<TRemoteWrite> RemoteWrite;
};

// The section's options for a run in which it runs in mode. Only configure scans and takes the
// notification options: unconfigure neither reads the -f file nor minds a port it never uses,
// and its settings stay empty.
platform::TResult<TSettings> CheckOptions(const TOptions& options, Mode mode, platform::TDisk& disk);

// The options -status reads: -p, the port it asks this host's node exporter on.
platform::TResult<> CheckStatusOptions(const TOptions& options);

}  // namespace prometheus
