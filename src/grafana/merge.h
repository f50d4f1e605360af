#pragma once
// ": GF merge": build the detailed dashboard from the catalogue's and the carried panels.
#include <string>

#include "platform/platform.h"
#include "platform/error.h"

namespace grafana {

// source: the catalogue dashboard (GrafanaSourceDashboard). Returns the merged dashboard's
// text; GrafanaTranslate writes it into place.
platform::TResult<std::string> GrafanaMerge(platform::TPlatform& host, const std::string& assets, const std::string& source);

}  // namespace grafana
