#pragma once
// What unconfigure takes away from Grafana's directories: the two dashboards that configure
// builds and every provisioning file named tavi.yaml.
#include "platform/platform.h"
#include "platform/error.h"
#include "src/grafana/paths.h"

namespace grafana {

platform::TResult<> GrafanaRemovals(platform::TPlatform& host, const TGrafanaDirs& dirs);

}  // namespace grafana
