#pragma once
// The system's words for an error number.
#include <string>

namespace utils {

// The system's text for errno value err, untranslated whatever the locale:
// "No such file or directory".
std::string ErrnoText(int err);

}  // namespace utils
