#pragma once
// ": GF customize": the web interface branded with the distribution's logo, wallpaper, title
// and texts, and a page footer without links.
#include <string>

#include "platform/platform.h"
#include "platform/error.h"
#include "src/grafana/paths.h"

namespace grafana {

platform::TResult<> GrafanaBranding(platform::TPlatform& host, const TGrafanaDirs& dirs, const std::string& title);

}  // namespace grafana
