#pragma once
// Debian's Alertmanager, where it is installed: its configuration checked (its receivers are
// the administrator's), its cluster gossip turned off for a lone local server, the unit
// enabled and brought up. Prometheus then sends its alerts to it.
#include <string>

#include "platform/platform.h"
#include "platform/error.h"

namespace prometheus {

inline constexpr const char* kAlertmanagerUnit = "prometheus-alertmanager";
inline constexpr const char* kAlertmanagerTarget = "localhost:9093";

// Whether the unit is installed; where it is not, one info line says what delivers alerts.
bool AlertmanagerInstalled(platform::TPlatform& host);

// Checks the configuration with amtool (exit 21 with its lines when it refuses), turns the
// gossip off where ARGS say nothing of clustering, enables the unit and brings it up (exit
// 21 when it does not come up). verb tells what was done to it.
platform::TResult<> SetUpAlertmanager(platform::TPlatform& host, std::string& verb);

}  // namespace prometheus
