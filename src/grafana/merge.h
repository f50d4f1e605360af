#pragma once
// ": GF merge": build the detailed dashboard from the catalogue's and the carried panels.
#include <string>

#include "platform/platform.h"
#include "src/error_check.h"
#include "src/grafana/dirs.h"

namespace grafana {

TStatus GrafanaMerge(platform::TPlatform& host, const TGrafanaDirs& dirs, const std::string& assets);

}  // namespace grafana
