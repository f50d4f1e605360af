#pragma once
// Makes outside text one inert shell word: 'text' with each ' written as '\''.
#include <string>
#include <string_view>

namespace utils {

std::string ShellQuote(std::string_view text);

}  // namespace utils
