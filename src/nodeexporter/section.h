#pragma once
// The node exporter section: collector directory, unit rewrite, metrics service and its timer.
#include "platform/platform.h"
#include "platform/error.h"
#include "src/section.h"

namespace nodeexporter {

platform::TResult<> NodeExporterSection(Mode mode, platform::TPlatform& host);

}  // namespace nodeexporter
