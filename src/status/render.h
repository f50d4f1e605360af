#pragma once
// The two forms of a -status report: lines for a person at a terminal, one JSON document for
// scripts and other monitoring systems.
#include <string>

#include "src/status/report.h"

namespace status {

// One line per check under its section's title, the lines below a check, and a last line
// with the counts. colour: ANSI colours on the marks (only for a terminal).
std::string RenderText(const TReport& report, bool colour);

// {"schema": 1, "state", "counts", "sections": [{"id", "title", "installed", "state",
// "checks": [{"id", "state", "text", ...details}]}]}, ending in a newline. The details of a
// report given away are moved into the document, not copied.
std::string RenderJson(const TReport& report);
std::string RenderJson(TReport&& report);

}  // namespace status
