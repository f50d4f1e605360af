#pragma once
// ": GF systemd on" and ": GF systemd off": Grafana's unit enabled and (re)started, or
// disabled and stopped.
#include <string>

#include "platform/platform.h"
#include "src/error_check.h"
#include "src/summary.h"

namespace grafana {

// changed: whether the configure sequence changed any file Grafana reads, so that a running
// Grafana is restarted only then.
// done: what was done to the unit, for the section's summary.
TStatus GrafanaServiceOn(platform::TPlatform& host, const std::string& unit, bool changed, TUnitsDone& done);
TStatus GrafanaServiceOff(platform::TPlatform& host, const std::string& unit, TUnitsDone& done);

}  // namespace grafana
