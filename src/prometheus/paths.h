#pragma once
// Files of the Prometheus server that the section reads and writes.

namespace prometheus {

inline constexpr const char* kPrometheusConfig = "/etc/prometheus/prometheus.yml";
inline constexpr const char* kBlackList = "/etc/prometheus/black.list";
// The tool's own rule file, listed in rule_files by configure and removed by unconfigure.
inline constexpr const char* kRuleFile = "/etc/prometheus/tavi-monitoring.rules.yml";

// Every file the tool writes into the configuration's directory. A pattern of rule_files may
// load the rule file; none may load another of these, nor a file staged beside any of them
// (BesideName's), which promtool would read as rules in its check (src/prometheus/rule_files.h).
inline constexpr const char* kWrittenFiles[] = {kPrometheusConfig, kRuleFile};

}  // namespace prometheus
