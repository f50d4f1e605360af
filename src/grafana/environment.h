#pragma once
// ": GF setenvironment": find Grafana's directories and make the working directories.
#include <string>

#include "platform/platform.h"
#include "platform/error.h"
#include "src/grafana/paths.h"

namespace grafana {

// Grafana's installed unit and its directories.
struct TGrafanaEnvironment {
  std::string Unit;  // the unit's name
  TGrafanaDirs Dirs;
};
// Finds the installed unit and Grafana's directories; changes nothing.
platform::TResult<TGrafanaEnvironment> GrafanaSetEnvironment(platform::TPlatform& host);
// The provisioning and dashboard directories that later steps write into, made when missing.
platform::TResult<> GrafanaMakeWorkingDirs(platform::TPlatform& host, const TGrafanaDirs& dirs);

}  // namespace grafana
