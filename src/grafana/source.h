#pragma once
// ": GF source dashboard": the catalogue dashboard, from the kept copy or downloaded and kept,
// got and checked before the section changes anything, so that a host that cannot have it
// stops before it is half configured.
#include <string>

#include "platform/platform.h"
#include "platform/error.h"

namespace grafana {

// The dashboard's text; GrafanaMerge builds the detailed dashboard from it.
platform::TResult<std::string> GrafanaSourceDashboard(platform::TPlatform& host);

}  // namespace grafana
