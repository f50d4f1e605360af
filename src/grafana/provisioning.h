#pragma once
// ": GF create yaml files": data source and dashboard provider, then Grafana owns its
// provisioning directory.
#include "platform/platform.h"
#include "src/error_check.h"
#include "src/grafana/dirs.h"

namespace grafana {

TStatus GrafanaProvisioning(platform::TPlatform& host, const TGrafanaDirs& dirs);

}  // namespace grafana
