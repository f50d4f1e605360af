#pragma once
// ": GF translate": the detailed dashboard's texts in the user's language, then Grafana owns
// its data.
#include <string>

#include "platform/platform.h"
#include "platform/error.h"
#include "src/grafana/paths.h"
#include "src/grafana/owner.h"

namespace grafana {

// A dashboard text looked up in the dashboard domain; the program's own domain stays active
// for every other lookup.
std::string DashboardLookup(const std::string& text);

// seen: the data directory as it was before the run wrote into it.
platform::TResult<> GrafanaTranslate(platform::TPlatform& host, const TGrafanaDirs& dirs, const std::string& merged,
                         const TOwnerFacts& seen);

}  // namespace grafana
