#include "platform/host_name.h"

#include <sys/utsname.h>

namespace platform {

std::string HostName() {
  utsname names{};
  if (uname(&names) != 0 || names.nodename[0] == '\0') return "localhost";
  return names.nodename;
}

}  // namespace platform
