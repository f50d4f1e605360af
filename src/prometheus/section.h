#pragma once
// The Prometheus section: configure adds scrape jobs for the nodes found, unconfigure restores
// the default configuration; both restart the server.
#include "platform/platform.h"
#include "platform/error.h"
#include "src/section.h"

namespace prometheus {

// scan: where configure looks for nodes.
platform::TResult<> PrometheusSection(Mode mode, const TScanPlan& scan, platform::TPlatform& host);

}  // namespace prometheus
