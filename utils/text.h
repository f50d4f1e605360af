#pragma once
// Small text helpers shared by every part of the program.
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace utils {

// s without leading and trailing blanks, tabs and carriage returns.
std::string_view TrimBlanks(std::string_view s);

// s without leading and trailing Unicode white space (U+0085, U+00A0, U+2028, U+3000 and the
// like, not only ASCII); bytes that are not valid UTF-8 count as text.
std::string TrimUnicodeSpace(std::string_view s);

// s without one pair of matching surrounding quotes (" or '); anything else unchanged.
std::string_view Unquote(std::string_view s);

// The lines of text that are not empty, in order (an outside program's report, shown line by line).
std::vector<std::string> NonEmptyLines(const std::string& text);

// Whether s is well-formed UTF-8.
bool IsUtf8(std::string_view s);

// Offset of the first part at or after from, or npos. glibc's memmem stays fast on long
// needles whose first character is frequent.
size_t Find(std::string_view text, std::string_view part, size_t from = 0);
inline bool Contains(std::string_view text, std::string_view part) {
  return Find(text, part) != std::string_view::npos;
}
// Calls found(k, at) for every place at where parts[k] occurs, each part's places in order,
// until found returns false; empty parts are not looked for. One pass over the text for up to
// four parts where the processor has AVX2 (tens of megabytes of script bundles are searched for
// a few texts), else one search for each.
void FindEach(std::string_view text, const std::vector<std::string_view>& parts,
              const std::function<bool(size_t, size_t)>& found);

}  // namespace utils
