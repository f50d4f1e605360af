#pragma once
// Prometheus's health: its unit, readiness, the last configuration reload, the scrape targets,
// the tool's alert rules, the alerts firing now and the Alertmanagers it sends to.
#include <string>

#include "src/status/host.h"
#include "src/status/report.h"

namespace status {

// The rule group the tool installs.
inline constexpr char kRuleGroup[] = "tavi-monitoring";
// How far back a down target's last good scrape is looked for.
inline constexpr char kDownLookBack[] = "6h";

// Asks the server where prometheus::PrometheusUrl says it answers.
TSection PrometheusStatus(TStatusHost& host);

}  // namespace status
