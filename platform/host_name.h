#pragma once
// This host's name, as the kernel holds it: the sender of the tool's mails and the host of its
// test notification.
#include <string>

namespace platform {

// The node name (uname); "localhost" where it cannot be had.
std::string HostName();

}  // namespace platform
