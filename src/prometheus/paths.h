#pragma once
// Files of the Prometheus server that the section reads and writes.

namespace prometheus {

inline constexpr const char* kPrometheusConfig = "/etc/prometheus/prometheus.yml";
inline constexpr const char* kBlackList = "/etc/prometheus/black.list";
// The tool's own rule file, listed in rule_files by configure and removed by unconfigure.
inline constexpr const char* kRuleFile = "/etc/prometheus/tavi-monitoring.rules.yml";
// The discovery file: a target group per host found, read by the tool's job kNodesJob.
inline constexpr const char* kTargetsFile = "/etc/prometheus/tavi-monitoring.targets.yml";
inline constexpr const char* kNodesJob = "tavi-nodes";
// Where a new discovery file is written before it is renamed into place: file discovery watches
// the directory of its file and reads the file again at every event there, so a temporary beside
// it would cost three or four reads; one in a subdirectory costs only the rename's.
inline constexpr const char* kStagingDir = "/etc/prometheus/.tavi-monitoring";
// The copy of the central store's password (root:prometheus 0640) that remote_write names.
inline constexpr const char* kRemoteWritePassword = "/etc/prometheus/tavi-monitoring.remote-write.secret";
// The name of the tool's remote_write queue: a fixed remote_name in Prometheus's metrics.
inline constexpr const char* kRemoteWriteName = "tavi-monitoring";

// Every file the tool writes into the configuration's directory. A pattern of rule_files may
// load the rule file; none may load another of these, nor a file staged beside any of them
// (BesideName's), which promtool would read as rules in its check (src/prometheus/rule_files.h).
inline constexpr const char* kWrittenFiles[] = {kPrometheusConfig, kRuleFile, kTargetsFile, kRemoteWritePassword};

}  // namespace prometheus
