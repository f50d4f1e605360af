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

// The runner names the process group of each command that runs now, and forgets it once the
// command has ended (a probe may run beside a scan: a few at once).
void NameRunningGroup(pid_t group);
void ForgetRunningGroup(pid_t group);

// For tests: forget an interruption.
void ResetInterruption();

}  // namespace platform
