#pragma once
// One run of the selected sections, from the first gate to the exit status: the one place
// where a failure ends the run and where the run's temporaries are removed, on every way out.
#include <string>

#include "platform/platform.h"
#include "src/section.h"

struct TRunResult {
  int ExitStatus = 0;
  std::string Report;  // with -diff: what the run would change
};

// Runs the sections on host. With options.Diff every change goes to a check layer over host
// instead and the result carries the report; differ is the real disk and runner on which the
// report's texts are compared with diff.
TRunResult Run(const TOptions& options, const std::string& title, platform::TPlatform host,
               platform::TPlatform differ);
