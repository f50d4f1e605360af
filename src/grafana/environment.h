#pragma once
// ": GF setenvironment": find Grafana's directories and make the working directories.
#include <string>

#include "platform/platform.h"
#include "src/error_check.h"
#include "src/grafana/dirs.h"

namespace grafana {

// Finds the installed unit (its name to unit) and Grafana's directories; changes nothing.
TStatus GrafanaSetEnvironment(platform::TPlatform& host, TGrafanaDirs& dirs, std::string& unit);
// The provisioning and dashboard directories that later steps write into, made when missing.
TStatus GrafanaMakeWorkingDirs(platform::TPlatform& host, const TGrafanaDirs& dirs);

}  // namespace grafana
