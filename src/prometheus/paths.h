#pragma once
// Files of the Prometheus server that the section reads and writes.

namespace prometheus {

inline constexpr const char* kPrometheusConfig = "/etc/prometheus/prometheus.yml";
inline constexpr const char* kBlackList = "/etc/prometheus/black.list";

}  // namespace prometheus
