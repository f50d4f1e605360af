#pragma once
// ": GF Latest from the blog remove": Grafana's home dashboard without the blog feed.
#include "platform/platform.h"
#include "platform/error.h"
#include "src/grafana/paths.h"

namespace grafana {

platform::TResult<> GrafanaHomeEdit(platform::TPlatform& host, const TGrafanaDirs& dirs);

}  // namespace grafana
