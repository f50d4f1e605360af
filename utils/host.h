#pragma once
// What the host is on the network.
#include <string>
#include <utility>

#include "utils/error.h"

namespace utils {

// First non-loopback IPv4 interface address, or "" and "not found interfaces".
std::pair<std::string, Error> ResolveHostIp();

}  // namespace utils
