#pragma once
// RE2 helpers with the system's replacement rule: replacement texts are inserted verbatim.
#include <re2/re2.h>

#include <string>
#include <string_view>

namespace utils {

// Replaces every non-overlapping match, left to right; returns the number of matches.
int ReplaceAllLiteral(const RE2& re, std::string& text, std::string_view replacement);

}  // namespace utils
