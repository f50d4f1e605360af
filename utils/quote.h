#pragma once
// Quoting of outside text.
#include <string>
#include <string_view>

namespace utils {

// One inert shell word: 'text' with each ' written as '\''.
std::string ShellQuote(std::string_view text);

// "text" with C escapes for quotes, backslashes, control characters and bytes that are not
// UTF-8, so that a message shows an odd value unambiguously and nothing reaches the terminal raw.
std::string DoubleQuote(std::string_view text);

}  // namespace utils
