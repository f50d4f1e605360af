#pragma once
// The check of one systemd unit: enabled and active.
#include <string>

#include "src/status/host.h"
#include "src/status/report.h"

namespace status {

// ok when unit is enabled and active; warn when active but not enabled (it will not come back
// after a reboot); fail when it is not active.
TCheck UnitCheck(TStatusHost& host, const std::string& unit, const std::string& id = "unit");

// The first of names whose unit file is installed in the packaged unit directory, or "".
std::string InstalledUnit(TStatusHost& host, std::initializer_list<const char*> names);

}  // namespace status
