#pragma once
// The node exporter's health, for -status: its unit, its metrics page, the text-file and systemd
// collectors, the metrics timer and the freshness of the text-file metrics.
#include <string>

#include "src/status/host.h"
#include "src/status/report.h"

namespace nodeexporter {

// The timer runs the metrics service every minute; text-file metrics older than three runs
// are stale.
inline constexpr double kTimerPeriodSeconds = 60;
inline constexpr double kStaleAfterSeconds = 3 * kTimerPeriodSeconds;

// port: where the exporter listens on loopback (-p).
status::TSection NodeExporterHealth(status::TStatusHost& host, const std::string& port);

}  // namespace nodeexporter
