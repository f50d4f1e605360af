#include "src/grafana/literal_anchor.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

#include "src/grafana/whole_text_replace_test.h"

namespace grafana {
namespace {

struct AnchorCase {
  std::string pattern;
  std::string lead;
  std::string text;
  std::string replacement;
  std::string want;
  int count;
};

class ReplaceEveryMatchTable : public ::testing::TestWithParam<AnchorCase> {};

TEST_P(ReplaceEveryMatchTable, Replaces) {
  const auto& c = GetParam();
  RE2 re(c.pattern);
  ASSERT_TRUE(re.ok()) << re.error();
  std::string text = c.text;
  EXPECT_EQ(grafana::ReplaceEveryMatch({re, c.lead}, text, c.replacement), c.count);
  EXPECT_EQ(text, c.want);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ReplaceEveryMatchTable,
    ::testing::Values(
        AnchorCase{"ab+c", "ab", "xxabxx", "Q", "xxabxx", 0},
        // Shorter replacements are made in place, also for neighbouring matches.
        AnchorCase{"ab+c", "ab", "abcabbbcxabc", "Q", "QQxQ", 3},
        AnchorCase{"ab+c,?", "ab", "[abc,abbc,abc]", "", "[]", 3},
        // Longer replacements rebuild the text.
        AnchorCase{"ab+c", "ab", "-abc-abbc-", "LONGER", "-LONGER-LONGER-", 2},
        // Mixed: one match shorter, one longer than the replacement.
        AnchorCase{"ab+c", "ab", "abc abbbbbc", "XXXX", "XXXX XXXX", 2},
        // A lead where the pattern fails, then one overlapping it where it matches.
        AnchorCase{"aab", "aa", "aaab", "X", "aX", 1},
        // Group references, backslashes and dollars stand as they are.
        AnchorCase{"(a)b", "ab", "ab-ab", "$1\\1$$", "$1\\1$$-$1\\1$$", 2},
        // Leftmost-first, greedy, non-overlapping.
        AnchorCase{"aa", "aa", "aaaaa", "b", "bba", 2},
        AnchorCase{"a[^\"]*\"", "a", "a\"b\"a\"", "", "b\"", 2},
        AnchorCase{"ab", "ab", "", "x", "", 0}));

// The anchored search gives what a plain search over the whole text gives.
TEST(ReplaceEveryMatch, AgreesWithWholeTextReplace) {
  const std::string patterns[] = {"ab+c,?", "a[^c]*c", "ba?b", "abc|abd"};
  const std::string leads[] = {"ab", "a", "b", "ab"};
  std::mt19937 rng(7);
  std::uniform_int_distribution<int> pick(0, 4);
  for (int round = 0; round < 2000; ++round) {
    std::string text;
    const int len = round % 40;
    for (int i = 0; i < len; ++i) text += "abcd,"[pick(rng)];
    for (size_t p = 0; p < std::size(patterns); ++p) {
      RE2 re(patterns[p]);
      for (const std::string replacement : {"", "Z", "ZZZZZZ"}) {
        std::string want = text;
        const int wantCount = ReplaceAllLiteral(re, want, replacement);
        std::string got = text;
        ASSERT_EQ(grafana::ReplaceEveryMatch({re, leads[p]}, got, replacement), wantCount) << patterns[p] << " in " << text;
        ASSERT_EQ(got, want) << patterns[p] << " in " << text;
      }
    }
  }
}

}  // namespace
}  // namespace grafana
