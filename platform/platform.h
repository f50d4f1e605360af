#pragma once
// What a section is handed to reach the host: the run's changes over a disk, the outside
// commands, and the questions to the services on loopback. Start-up chooses them once: the real
// ones, or the preview ones of -diff; tests hand in fakes.
#include <chrono>

#include "platform/change_set.h"
#include "platform/commands.h"
#include "platform/http.h"

namespace platform {

// How long a unit that was started, restarted or reloaded has to come up and stay up.
struct TUnitTiming {
  std::chrono::milliseconds Timeout{10000};  // from the action to a settled unit
  std::chrono::milliseconds Settle{2000};    // active for this long without a restart
  std::chrono::milliseconds Poll{200};       // between two looks at its state
};

struct TPlatform {
  TChangeSet& Changes;
  TCommands& Commands;
  THttp& Http;  // only questions: it changes nothing, -diff asks as a run does
  TUnitTiming Timing{};
};

}  // namespace platform
