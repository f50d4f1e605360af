#pragma once
// Names for temporaries: a prefix and a random part.
#include <cstddef>
#include <string>

namespace utils {

// How many random lower-case hex digits a name gets.
inline constexpr size_t kTmpRandomHex = 12;

// prefix + "." + kTmpRandomHex random lower-case hex digits from the system's strong random
// source; nothing is created.
std::string MkTmpName(const std::string& prefix);

}  // namespace utils
