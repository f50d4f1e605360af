#pragma once
// What unconfigure takes away from Grafana's directories: the two dashboards that configure
// builds and every provisioning file named tavi.yaml.
#include "platform/platform.h"
#include "src/error_check.h"
#include "src/grafana/paths.h"

namespace grafana {

TStatus GrafanaRemovals(platform::TPlatform& host, const TGrafanaDirs& dirs);

}  // namespace grafana
