#pragma once
// ": GF create yaml files": data source and dashboard provider, then Grafana owns its
// provisioning directory.
#include "platform/platform.h"
#include "platform/error.h"
#include "src/grafana/paths.h"
#include "src/grafana/owner.h"

namespace grafana {

// seen: the provisioning directory as it was before the run wrote into it. The data source points
// at url, or where the data source file points already ("" url), else at Prometheus on this host.
platform::TResult<> GrafanaProvisioning(platform::TPlatform& host, const TGrafanaDirs& dirs, const TOwnerFacts& seen,
                                        const std::string& url = "");

}  // namespace grafana
