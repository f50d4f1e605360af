#pragma once
// Names for temporaries: a prefix and a random part.
#include <string>

namespace utils {

// prefix + "." + 12 random lower-case hex digits from the system's strong random source;
// nothing is created.
std::string MkTmpName(const std::string& prefix);

}  // namespace utils
