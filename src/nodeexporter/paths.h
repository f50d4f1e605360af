#pragma once
// Fixed paths and names of the node exporter section.
#include <string_view>

namespace nodeexporter {

inline constexpr std::string_view kLocalUnitDir = "/etc/systemd/system";
inline constexpr std::string_view kCollectorDir = "/var/lib/node_exporter";
// The exporter's unit as this distribution's package names it, else as Debian's does.
inline constexpr std::string_view kUnitNames[] = {"node-exporter.service", "prometheus-node-exporter.service"};
inline constexpr std::string_view kFallbackExecutable = "/usr/local/bin/node-exporter";
inline constexpr std::string_view kEnvironmentFile = "/etc/default/node-exporter";
inline constexpr std::string_view kMetricsServiceName = "getmetrics.service";
inline constexpr std::string_view kTimerTemplateName = "timer@.timer";
// The instance whose %i ("getmetrics") makes the template start getmetrics.service.
inline constexpr std::string_view kTimerInstance = "timer@getmetrics.timer";

}  // namespace nodeexporter
