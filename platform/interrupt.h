#pragma once
// SIGINT and SIGTERM end a run the way a failure does, never half way through a write: the
// running command is told to stop, no new one starts, and the run removes its temporaries and
// ends with 128 plus the signal's number.
#include <sys/types.h>

namespace platform {

// From now on both signals, unless ignored from the start, are caught: the first is noted and the
// running command's process group gets SIGTERM; another one while that command still runs ends
// it with SIGKILL.
void CatchInterrupts();

// The signal that interrupted the run, or 0.
int Interruption();

// The shell runner names the process group of the command that runs now; 0 when none runs.
void SetRunningGroup(pid_t group);

// For tests: forget an interruption.
void ResetInterruption();

}  // namespace platform
