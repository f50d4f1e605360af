#pragma once
// ": GF unpack assets": the carried panel archive into a fresh directory, the averaged
// dashboard installed.
#include <string>

#include "platform/platform.h"
#include "src/error_check.h"
#include "src/grafana/paths.h"

namespace grafana {

// The directory the archive was unpacked into, a temporary of the run.
TResult<std::string> GrafanaUnpackAssets(platform::TPlatform& host, const TGrafanaDirs& dirs);

}  // namespace grafana
