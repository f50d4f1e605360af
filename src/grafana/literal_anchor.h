#pragma once
// Replacing matches of a pattern whose every match begins with a known literal text.
// Bundles run to megabytes and most hold no match at all, so a plain substring search finds
// the few candidate places and the pattern is only tried, anchored, at those.
#include <re2/re2.h>

#include <string>
#include <string_view>

namespace grafana {

// A pattern together with the literal text that each of its matches begins with.
struct TAnchoredPattern {
  const RE2& Re;
  std::string_view Lead;  // must be non-empty
};

// Replaces every non-overlapping match, left to right, by replacement inserted verbatim.
// Returns the number of matches; text is untouched when there is none.
int ReplaceEveryMatch(const TAnchoredPattern& pattern, std::string& text, std::string_view replacement);

}  // namespace grafana
