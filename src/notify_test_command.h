#pragma once
// The -notify-test command as start-up runs it: the real host, the verdicts on standard output.
#include "src/options.h"

// Posts the test notification and waits for its verdicts; returns the exit status (0 where every
// integration delivered, 21 otherwise, 2 for a refused option).
int NotifyTestCommand(const TOptions& options);
