#pragma once
// Lengths of time as an administrator writes them on a command line.
#include <chrono>
#include <optional>
#include <string>

namespace utils {

// "10s", "1.5s", "500ms", or a bare number of seconds; nothing for anything else.
std::optional<std::chrono::milliseconds> ParseDuration(const std::string& text);

}  // namespace utils
