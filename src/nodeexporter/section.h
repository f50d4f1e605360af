#pragma once
// The node exporter section: collector directory, unit rewrite, metrics service and its timer.
#include "platform/platform.h"
#include "src/error_check.h"
#include "src/section.h"

namespace nodeexporter {

TStatus NodeExporterSection(Mode mode, platform::TPlatform& host);

}  // namespace nodeexporter
