#pragma once
// ": GF setenvironment": find Grafana's directories and make the working directories.
#include <string>

#include "platform/platform.h"
#include "src/error_check.h"
#include "src/grafana/dirs.h"

namespace grafana {

// unit: the name of Grafana's installed unit.
TStatus GrafanaSetEnvironment(platform::TPlatform& host, TGrafanaDirs& dirs, std::string& unit);

}  // namespace grafana
