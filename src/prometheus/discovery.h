#pragma once
// Node discovery: scan every target for hosts with the exporter port open, each host handed on as
// soon as the scan reports it, so that it can be probed while the scan goes on.
#include <functional>
#include <string>
#include <vector>

#include "platform/error.h"
#include "platform/platform.h"
#include "src/prometheus/scan_plan.h"

namespace prometheus {

// What the scan tells as it runs.
struct TScanWatch {
  // Each host as the scan reports it, in report order; a failure ends the discovery once the
  // running scan has ended.
  std::function<platform::TResult<>(const std::string& address)> Found;
  // Called while a scan runs (every few milliseconds), for the work beside it.
  std::function<platform::TResult<>()> Tick;
  // What the progress line shows after the scan's own words ("" for nothing).
  std::function<std::string()> Beside;
};

// Addresses of the hosts found, in target order and report order; duplicates stay.
platform::TResult<std::vector<std::string>> DiscoverNodes(const TScanPlan& scan, platform::TPlatform& host,
                                                          const TScanWatch& watch);

}  // namespace prometheus
