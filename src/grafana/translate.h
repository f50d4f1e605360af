#pragma once
// ": GF translate": the detailed dashboard's texts in the user's language, then Grafana owns
// its data.
#include <string>

#include "platform/platform.h"
#include "src/error_check.h"
#include "src/grafana/dirs.h"

namespace grafana {

TStatus GrafanaTranslate(platform::TPlatform& host, const TGrafanaDirs& dirs, const std::string& merged);

}  // namespace grafana
