#pragma once
// The node exporter section: collector directory, unit rewrite, metrics service and its timer.
#include "platform/platform.h"
#include "src/error_check.h"
#include "src/section.h"

namespace nodeexporter {

// As the options, the summary line and -status name the section.
inline constexpr char kSectionName[] = "node-exporter";

TStatus NodeExporterSection(Mode mode, platform::TPlatform& host);

}  // namespace nodeexporter
