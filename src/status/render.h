#pragma once
// The two forms of a -status report: lines for a person at a terminal, one JSON document for
// scripts and other monitoring systems.
#include <string>

#include "src/status/report.h"

namespace status {

// At most this many lines below one check; the rest are counted.
inline constexpr size_t kLinesShown = 20;

// One line per check under its section's title, the lines below a check, and a last line
// with the counts. colour: ANSI colours on the marks (only for a terminal).
std::string RenderText(const TReport& report, bool colour);

// {"schema": 1, "state", "counts", "sections": [{"id", "title", "installed", "state",
// "checks": [{"id", "state", "text", ...details}]}]}, ending in a newline.
std::string RenderJson(const TReport& report);

}  // namespace status
