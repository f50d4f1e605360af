#pragma once
// Node discovery: scan every target for hosts with the exporter port open.
#include <string>
#include <vector>

#include "platform/platform.h"
#include "platform/error.h"
#include "src/prometheus/scan_plan.h"

namespace prometheus {

// Addresses of the hosts found, in target order and report order; duplicates stay.
platform::TResult<std::vector<std::string>> DiscoverNodes(const TScanPlan& scan, platform::TPlatform& host);

}  // namespace prometheus
