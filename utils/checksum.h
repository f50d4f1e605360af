#pragma once
// SHA-256 checksums, as sha256sum prints them.
#include <string>
#include <string_view>
#include <vector>

namespace utils {

// The checksum of the pieces one after the other, in lower-case hexadecimal.
std::string Sha256Hex(const std::vector<std::string_view>& pieces);

}  // namespace utils
