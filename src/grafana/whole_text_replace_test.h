#pragma once
// For the tests only: the plain replacement over the whole text (every non-overlapping match,
// left to right, the replacement inserted verbatim), against which the anchored replacement of
// the web files is checked.
#include <re2/re2.h>

#include <string>
#include <string_view>

namespace grafana {

namespace whole_text {

// Width of the UTF-8 sequence at text[pos]; 1 for an invalid byte, 0 at the end.
inline size_t CodePointWidth(std::string_view text, size_t pos) {
  if (pos >= text.size()) return 0;
  const auto lead = static_cast<unsigned char>(text[pos]);
  size_t width = 1;
  if (lead >= 0xF0 && lead <= 0xF4) {
    width = 4;
  } else if (lead >= 0xE0) {
    width = lead <= 0xEF ? 3 : 1;
  } else if (lead >= 0xC2) {
    width = 2;
  }
  if (width == 1 || pos + width > text.size()) return 1;
  for (size_t i = 1; i < width; ++i) {
    if ((static_cast<unsigned char>(text[pos + i]) & 0xC0) != 0x80) return 1;
  }
  return width;
}

}  // namespace whole_text

inline int ReplaceAllLiteral(const RE2& re, std::string& text, std::string_view replacement) {
  if (!re.ok()) return 0;
  const std::string_view src(text);
  std::string out;
  int count = 0;
  size_t lastMatchEnd = 0;
  size_t searchPos = 0;
  while (searchPos <= src.size()) {
    re2::StringPiece match;
    if (!re.Match(src, searchPos, src.size(), RE2::UNANCHORED, &match, 1)) break;
    const size_t begin = static_cast<size_t>(match.data() - src.data());
    const size_t end = begin + match.size();
    out.append(src.substr(lastMatchEnd, begin - lastMatchEnd));
    // An empty match right after the previous match would replace twice at one place.
    if (end > lastMatchEnd || begin == 0) {
      out.append(replacement);
      ++count;
    }
    lastMatchEnd = end;
    // Always move on by at least one code point.
    const size_t width = whole_text::CodePointWidth(src, searchPos);
    if (searchPos + width > end) {
      searchPos += width;
    } else if (searchPos + 1 > end) {
      ++searchPos;
    } else {
      searchPos = end;
    }
  }
  out.append(src.substr(lastMatchEnd));
  text = std::move(out);
  return count;
}

}  // namespace grafana
