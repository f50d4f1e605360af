#pragma once
// -status: a read-only health report of the monitoring stack on this host.
#include <optional>
#include <string>

#include "platform/http.h"
#include "src/options.h"
#include "src/status/host.h"
#include "src/status/report.h"

namespace status {

// Every section's health checks, in the sections' order; a section that is not installed is one
// skipped check. options: the command line's, checked by CheckStatusOptions.
TReport CheckStack(TStatusHost& host, const TOptions& options);

// 0 when nothing is warn or fail, 1 with a warn, 3 with a fail.
int StatusExit(const TReport& report);

// The HTTP time limits from the value of TAVI_STATUS_TIMEOUTS, "CONNECT,TOTAL" as lengths of
// time ("200ms,1s"); the defaults when value is null; nothing for a value that does not parse.
std::optional<platform::THttpLimits> LimitsFrom(const char* value);

}  // namespace status
