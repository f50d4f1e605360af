#pragma once
// The Prometheus section: configure adds scrape jobs for the nodes found, unconfigure restores
// the default configuration; both restart the server.
#include "platform/platform.h"
#include "src/error_check.h"
#include "src/prometheus/scan_plan.h"
#include "src/section.h"

namespace prometheus {

// As the options, the summary line and -status name the section.
inline constexpr char kSectionName[] = "prometheus";

// scan: where configure looks for nodes.
TStatus PrometheusSection(Mode mode, const TScanPlan& scan, platform::TPlatform& host);

}  // namespace prometheus
