#pragma once
// ": GF Latest from the blog remove": Grafana's home dashboard without the blog feed.
#include "platform/platform.h"
#include "src/error_check.h"
#include "src/grafana/paths.h"

namespace grafana {

TStatus GrafanaHomeEdit(platform::TPlatform& host, const TGrafanaDirs& dirs);

}  // namespace grafana
