#pragma once
// ": GF translate": the detailed dashboard's texts in the user's language, then Grafana owns
// its data.
#include <string>

#include "platform/platform.h"
#include "src/error_check.h"
#include "src/grafana/dirs.h"

namespace grafana {

// A dashboard text looked up in the dashboard domain; the program's own domain stays active
// for every other lookup.
std::string DashboardLookup(const std::string& text);

TStatus GrafanaTranslate(platform::TPlatform& host, const TGrafanaDirs& dirs, const std::string& merged);

}  // namespace grafana
