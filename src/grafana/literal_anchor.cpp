#include "src/grafana/literal_anchor.h"

#include "utils/text.h"

#include <utility>
#include <vector>

namespace grafana {
namespace {


struct TSpan {
  size_t Begin;
  size_t Length;
};

// Every non-overlapping match, left to right: the leftmost match at or after a place starts
// at the first lead there at which the anchored pattern matches.
std::vector<TSpan> FindMatches(const TAnchoredPattern& pattern, std::string_view text) {
  std::vector<TSpan> spans;
  size_t pos = utils::Find(text, pattern.Lead, 0);
  while (pos != std::string_view::npos) {
    re2::StringPiece match;
    if (pattern.Re.Match(text, pos, text.size(), RE2::ANCHOR_START, &match, 1) && !match.empty()) {
      spans.push_back({pos, match.size()});
      pos = utils::Find(text, pattern.Lead, pos + match.size());
    } else {
      pos = utils::Find(text, pattern.Lead, pos + 1);
    }
  }
  return spans;
}

}  // namespace

int ReplaceEveryMatch(const TAnchoredPattern& pattern, std::string& text, std::string_view replacement) {
  const std::vector<TSpan> spans = FindMatches(pattern, text);
  if (spans.empty()) return 0;

  bool fitsInPlace = true;
  for (const TSpan& s : spans) fitsInPlace = fitsInPlace && replacement.size() <= s.Length;

  if (fitsInPlace) {
    // The write position never passes the read position: shift the text down in one sweep.
    char* data = text.data();
    size_t write = spans.front().Begin;
    for (size_t i = 0; i < spans.size(); ++i) {
      replacement.copy(data + write, replacement.size());
      write += replacement.size();
      const size_t keepFrom = spans[i].Begin + spans[i].Length;
      const size_t keepTo = i + 1 < spans.size() ? spans[i + 1].Begin : text.size();
      if (write != keepFrom) memmove(data + write, data + keepFrom, keepTo - keepFrom);
      write += keepTo - keepFrom;
    }
    text.resize(write);
  } else {
    std::string out;
    out.reserve(text.size() + spans.size() * replacement.size());
    size_t keepFrom = 0;
    for (const TSpan& s : spans) {
      out.append(text, keepFrom, s.Begin - keepFrom);
      out.append(replacement);
      keepFrom = s.Begin + s.Length;
    }
    out.append(text, keepFrom, std::string::npos);
    text = std::move(out);
  }
  return static_cast<int>(spans.size());
}

}  // namespace grafana
