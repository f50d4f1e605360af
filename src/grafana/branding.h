#pragma once
// ": GF customize": the web interface branded with the distribution's logo, wallpaper, title
// and texts, and a page footer without links.
#include <string>

#include "platform/platform.h"
#include "src/error_check.h"
#include "src/grafana/paths.h"

namespace grafana {

TStatus GrafanaBranding(platform::TPlatform& host, const TGrafanaDirs& dirs, const std::string& title);

}  // namespace grafana
