#pragma once
// ": GF create yaml files": data source and dashboard provider, then Grafana owns its
// provisioning directory.
#include "platform/platform.h"
#include "src/error_check.h"
#include "src/grafana/paths.h"
#include "src/grafana/owner.h"

namespace grafana {

// seen: the provisioning directory as it was before the run wrote into it.
TStatus GrafanaProvisioning(platform::TPlatform& host, const TGrafanaDirs& dirs, const TOwnerFacts& seen);

}  // namespace grafana
