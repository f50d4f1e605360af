#pragma once
// For the tests: a host of fakes as the section tests start from: the memory disk, the
// recording runner with a fake systemd on it, and unit timing that waits next to nothing.
#include "platform/fake_systemd.h"
#include "platform/memory_disk.h"
#include "platform/platform.h"
#include "platform/recording_commands.h"

namespace platform {

struct TFakeHost {
  TMemoryDisk disk;
  TRecordingCommands commands;
  TFakeSystemd systemd{commands};
  TPlatform host{disk, commands, TFakeSystemd::QuickTiming()};
};

}  // namespace platform
