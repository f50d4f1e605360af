#pragma once
// The Prometheus section: configure adds scrape jobs for the nodes found, unconfigure restores
// the default configuration; both restart the server.
#include "platform/platform.h"
#include "src/error_check.h"
#include "src/section.h"

namespace prometheus {

TStatus PrometheusSection(Mode mode, const TOptions& options, platform::TPlatform& host);

}  // namespace prometheus
