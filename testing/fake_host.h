#pragma once
// For the tests: a host of fakes as the section tests start from: the memory disk, the
// recording runner with a fake systemd on it, the HTTP fake, and unit timing that waits next
// to nothing.
#include "platform/change_set.h"
#include "platform/platform.h"
#include "testing/fake_http.h"
#include "testing/fake_systemd.h"
#include "testing/memory_disk.h"
#include "testing/recording_commands.h"

namespace platform {

struct TFakeHost {
  explicit TFakeHost(Backups backups = Backups::None) : changes(disk, backups) {}

  TMemoryDisk disk;
  TRecordingCommands commands;
  TFakeSystemd systemd{commands, &disk};
  TFakeHttp http;
  TChangeSet changes;
  TPlatform host{changes, commands, http, TFakeSystemd::QuickTiming()};
};

}  // namespace platform
