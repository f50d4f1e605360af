#pragma once
// The node exporter section: collector directory, unit rewrite, metrics service and its timer.
#include "platform/platform.h"
#include "platform/error.h"

namespace nodeexporter {

// As the options, the summary line and -status name the section.
inline constexpr char kSectionName[] = "node-exporter";

// The collector directory, the unit rewritten to run the exporter with the text-file and systemd
// collectors, the metrics service and its timer enabled and started.
platform::TResult<> ConfigureNodeExporter(platform::TPlatform& host);
// The unit's start line as the package has it, the metrics service and its timer stopped and
// removed with the collector directory.
platform::TResult<> UnconfigureNodeExporter(platform::TPlatform& host);

}  // namespace nodeexporter
