#pragma once
// Times as the monitoring services write them.
#include <string>

namespace utils {

// Seconds since the epoch in RFC 3339, to the second, in UTC: 2024-01-31T23:59:59Z.
std::string Rfc3339(double seconds);

}  // namespace utils
