#pragma once
// File-name patterns as Go's path/filepath matches them (Prometheus's rule_files): "*" any run
// of characters but "/", "?" one character but "/", "[...]" a class ("^" negates, ranges "a-z",
// "\" escapes), "\" before any other character that character. Nothing is looked up on disk.
#include <string>
#include <string_view>
#include <vector>

namespace utils {

// Whether text holds a character that makes it a pattern: * ? [ or \.
bool HasGlobMeta(std::string_view text);

// Whether pattern matches the whole of name. A malformed pattern matches nothing.
bool GlobMatch(std::string_view pattern, std::string_view name);

// Whether pattern matches some name of which each character is any one of the characters of
// its position (a name with a random part: "abc" then sixteen hex digits...). Characters are
// Unicode code points.
bool GlobMatchSome(std::string_view pattern, const std::vector<std::u32string>& positions);

// Whether pattern matches path as Go's filepath.Glob matches it: "/"-separated components, as
// many in both, each matched on its own.
bool GlobMatchPath(std::string_view pattern, std::string_view path);

// text as a pattern that matches text alone.
std::string GlobEscape(std::string_view text);

}  // namespace utils
