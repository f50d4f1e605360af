#pragma once
// ": GF unpack assets": the carried panel archive into a fresh directory, the averaged
// dashboard installed.
#include <string>

#include "platform/command.h"
#include "platform/error.h"
#include "platform/platform.h"
#include "src/grafana/paths.h"

namespace grafana {

namespace tar {
// tar unpacking the xz-compressed archive file into dir.
platform::TCommand Unpack(const std::string& archive, const std::string& dir);
}  // namespace tar

// The directory the archive was unpacked into, a temporary of the run.
platform::TResult<std::string> GrafanaUnpackAssets(platform::TPlatform& host, const TGrafanaDirs& dirs);

}  // namespace grafana
