#pragma once
// ": GF merge": build the detailed dashboard from the catalogue's and the carried panels.
#include <string>

#include "platform/platform.h"
#include "src/error_check.h"

namespace grafana {

// source: the catalogue dashboard (GrafanaSourceDashboard). The merged dashboard's text goes to
// merged; GrafanaTranslate writes it into place.
TStatus GrafanaMerge(platform::TPlatform& host, const std::string& assets, const std::string& source,
                     std::string& merged);

}  // namespace grafana
