#pragma once
// One run of the selected sections, from the first gate to the exit status: the one place
// where a failure ends the run and where the run's temporaries are removed, on every way out.
#include <string>

#include "platform/error.h"
#include "platform/platform.h"
#include "src/option_checks.h"

struct TRunResult {
  int ExitStatus = 0;
  std::string Report;  // with -diff: what the run would change
};

// Runs the sections the plan selects on host. With plan.Diff every change goes to the preview
// over host instead and the result carries the report; differ is the real disk and runner on
// which the report's texts are compared with diff.
TRunResult Run(const TRunPlan& plan, const std::string& title, platform::TPlatform host,
               platform::TPlatform differ);

// The failure of a run that signal (SIGINT or SIGTERM) interrupted.
platform::TError Interrupted(int signal);

// The end of every run: the run's temporaries removed, the failure (if any) logged; returns the
// exit status. A run refused before it started (a rejected option, a lock it could not have)
// ends here too.
int EndRun(platform::TResult<> outcome, platform::TChangeSet& disk);
