#pragma once
// What a section is handed to reach the host: the disk and the outside commands. Start-up
// chooses them once: the real ones, or the check ones of -diff; tests hand in fakes.
#include "platform/commands.h"
#include "platform/disk.h"

namespace platform {

struct TPlatform {
  TDisk& Disk;
  TCommands& Commands;
};

}  // namespace platform
