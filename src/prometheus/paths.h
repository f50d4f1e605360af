#pragma once
// Files of the Prometheus server that the section reads and writes.

namespace prometheus {

inline constexpr const char* kPrometheusConfig = "/etc/prometheus/prometheus.yml";
inline constexpr const char* kBlackList = "/etc/prometheus/black.list";
// The tool's own rule file, listed in rule_files by configure and removed by unconfigure.
inline constexpr const char* kRuleFile = "/etc/prometheus/tavi-monitoring.rules.yml";

}  // namespace prometheus
