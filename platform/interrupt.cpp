#include "platform/interrupt.h"

#include <signal.h>

#include <csignal>
#include <initializer_list>

namespace platform {

namespace {

volatile std::sig_atomic_t caught = 0;
// The process groups of the commands running now, 0 in a free slot; a pid_t fits: both are int
// on Linux. More commands than slots never run at once.
constexpr int kSlots = 8;
volatile std::sig_atomic_t runningGroups[kSlots] = {};

// Only async-signal-safe calls here: kill.
void OnSignal(int signal) {
  const bool again = caught != 0;
  if (!again) caught = signal;
  for (int i = 0; i < kSlots; ++i) {
    const pid_t group = runningGroups[i];
    if (group > 0) ::kill(-group, again ? SIGKILL : SIGTERM);
  }
}

}  // namespace

void CatchInterrupts() {
  struct sigaction action {};
  action.sa_handler = OnSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = 0;  // no SA_RESTART: a wait that the signal breaks looks at it at once
  for (const int signal : {SIGINT, SIGTERM}) {
    // A signal ignored from the start stays ignored: a run started in the background of a
    // script is not the one that the terminal's interrupt key means.
    struct sigaction before {};
    if (::sigaction(signal, nullptr, &before) == 0 && before.sa_handler == SIG_IGN) continue;
    ::sigaction(signal, &action, nullptr);
  }
}

int Interruption() { return caught; }

void NameRunningGroup(pid_t group) {
  for (int i = 0; i < kSlots; ++i) {
    if (runningGroups[i] == 0) {
      runningGroups[i] = group;
      return;
    }
  }
}

void ForgetRunningGroup(pid_t group) {
  for (int i = 0; i < kSlots; ++i) {
    if (runningGroups[i] == group) runningGroups[i] = 0;
  }
}

void ResetInterruption() { caught = 0; }

}  // namespace platform
