#pragma once
// ": GF systemd on" and ": GF systemd off": Grafana's unit enabled and (re)started, or
// disabled and stopped.
#include <string>

#include "platform/platform.h"
#include "platform/error.h"
#include "src/summary.h"

namespace grafana {

// changed: whether the configure sequence changed any file Grafana reads, so that a running
// Grafana is restarted only then.
// done: what was done to the unit, for the section's summary.
platform::TResult<> GrafanaServiceOn(platform::TPlatform& host, const std::string& unit, bool changed, TUnitsDone& done);
platform::TResult<> GrafanaServiceOff(platform::TPlatform& host, const std::string& unit, TUnitsDone& done);

}  // namespace grafana
