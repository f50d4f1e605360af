#pragma once
// ": GF setenvironment": find Grafana's directories and make the working directories.
#include "platform/platform.h"
#include "src/error_check.h"
#include "src/grafana/dirs.h"

namespace grafana {

TStatus GrafanaSetEnvironment(platform::TPlatform& host, TGrafanaDirs& dirs);

}  // namespace grafana
