#pragma once
// Prometheus's health, for -status: its unit, readiness, the last configuration reload, the scrape targets,
// the tool's alert rules, the alerts firing now and the Alertmanagers it sends to.
#include <string>

#include "src/status/host.h"
#include "src/status/report.h"

namespace prometheus {

// How far back a down target's last good scrape is looked for.
inline constexpr char kDownLookBack[] = "6h";

// Asks the server where prometheus::PrometheusUrl says it answers.
status::TSection PrometheusHealth(status::TStatusHost& host);

}  // namespace prometheus
