#pragma once
// What the host is on the network.
#include <expected>
#include <string>

namespace utils {

// First non-loopback IPv4 interface address, or why there is none ("not found interfaces").
std::expected<std::string, std::string> ResolveHostIp();

}  // namespace utils
