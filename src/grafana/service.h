#pragma once
// ": GF systemd on" and ": GF systemd off": Grafana's unit enabled and (re)started, or
// disabled and stopped.
#include <string>

#include "platform/platform.h"
#include "src/error_check.h"

namespace grafana {

// changed: whether the configure sequence changed any file Grafana reads, so that a running
// Grafana is restarted only then.
// Returns what BringUp did to the unit ("" for nothing).
TResult<std::string> GrafanaServiceOn(platform::TPlatform& host, const std::string& unit, bool changed);
TStatus GrafanaServiceOff(platform::TPlatform& host, const std::string& unit);

}  // namespace grafana
