#pragma once
// Checksums, as sha256sum and md5sum print them.
#include <string>
#include <string_view>
#include <vector>

namespace utils {

// The checksum of the pieces one after the other, in lower-case hexadecimal.
std::string Sha256Hex(const std::vector<std::string_view>& pieces);
// MD5, which dpkg records for a package's configuration files and Alertmanager reports of the
// file it loaded: a fingerprint, not a protection.
std::string Md5Hex(const std::vector<std::string_view>& pieces);

}  // namespace utils
