#pragma once
// ": GF create yaml files": data source and dashboard provider, then Grafana owns its
// provisioning directory.
#include "platform/platform.h"
#include "platform/error.h"
#include "src/grafana/paths.h"
#include "src/grafana/owner.h"

namespace grafana {

// seen: the provisioning directory as it was before the run wrote into it.
platform::TResult<> GrafanaProvisioning(platform::TPlatform& host, const TGrafanaDirs& dirs, const TOwnerFacts& seen);

}  // namespace grafana
