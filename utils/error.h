#pragma once
// Errors are values: none, or the text that says what went wrong.
#include <optional>
#include <string>
#include <string_view>

namespace utils {

using Error = std::optional<std::string>;

// The system's text for errno value err, untranslated whatever the locale:
// "No such file or directory".
std::string ErrnoText(int err);

// "OP PATH: system text" for a failed system call.
std::string SysError(std::string_view op, const std::string& path, int err);

}  // namespace utils
