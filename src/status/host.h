#pragma once
// What the checks reach the host through: they read files and ask systemctl and the services'
// HTTP interfaces, and change nothing.
#include <string>

#include "platform/commands.h"
#include "platform/disk.h"
#include "platform/http.h"

namespace status {

struct TStatusHost {
  platform::TDisk& Disk;
  platform::TCommands& Commands;  // only queries are run
  platform::THttp& Http;
  double Now = 0;  // seconds since the epoch, where a service does not tell its own time
};

}  // namespace status
