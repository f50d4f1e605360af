#pragma once
// The -status command as start-up runs it: the real host, one report on standard output.
#include <string>

#include "src/option_checks.h"

namespace status {

// Checks the stack and writes the report in options.Output's form; returns the exit status.
// httpLimits: the value of TAVI_STATUS_TIMEOUTS (null for the defaults); a bad one is exit 2.
int StatusCommand(const TOptions& options, const char* httpLimits);

}  // namespace status
