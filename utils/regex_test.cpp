#include "utils/regex.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct ReplaceCase {
  std::string pattern;
  std::string text;
  std::string replacement;
  std::string want;
  int count;
};

class ReplaceAllLiteralTable : public ::testing::TestWithParam<ReplaceCase> {};

TEST_P(ReplaceAllLiteralTable, Replaces) {
  const auto& c = GetParam();
  RE2 re(c.pattern);
  ASSERT_TRUE(re.ok()) << re.error();
  std::string text = c.text;
  EXPECT_EQ(ReplaceAllLiteral(re, text, c.replacement), c.count);
  EXPECT_EQ(text, c.want);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ReplaceAllLiteralTable,
    ::testing::Values(
        // No match leaves the text alone.
        ReplaceCase{"xyz", "abc", "Q", "abc", 0},
        ReplaceCase{"b", "abcb", "X", "aXcX", 2},
        // "." stops at a newline: only the start line is replaced, the rest stays.
        ReplaceCase{"ExecStart.*",
                    "[Service]\nExecStart=/usr/bin/prometheus-node-exporter $ARGS\nRestart=on-failure\n",
                    "ExecStart=/usr/bin/prometheus-node-exporter --collector.textfile",
                    "[Service]\nExecStart=/usr/bin/prometheus-node-exporter --collector.textfile\n"
                    "Restart=on-failure\n",
                    1},
        // Group references and backslashes are inserted as they stand.
        ReplaceCase{"(a)(b)", "abab", "$1\\1${2}$$", "$1\\1${2}$$$1\\1${2}$$", 2},
        // Leftmost-first, greedy, non-overlapping.
        ReplaceCase{"aa", "aaaaa", "b", "bba", 2},
        ReplaceCase{"a+", "baaac", "X", "bXc", 1},
        // Empty matches: one at each position, but not right after a non-empty match.
        ReplaceCase{"x*", "abc", "-", "-a-b-c-", 4},
        ReplaceCase{"a*", "baaac", "-", "-b-c-", 3},
        ReplaceCase{"", "", "E", "E", 1},
        ReplaceCase{"^", "abc", ">", ">abc", 1},
        ReplaceCase{"$", "abc", "<", "abc<", 1},
        // Multi-line mode anchors at each line start.
        ReplaceCase{"(?m)^", "a\nb", "#", "#a\n#b", 2},
        // Empty matches step over whole UTF-8 code points.
        ReplaceCase{"x*", "жё", "-", "-ж-ё-", 3},
        ReplaceCase{"ё", "ёжё", "e", "eжe", 2},
        // Replacement that contains the pattern is not searched again.
        ReplaceCase{"a", "aa", "aa", "aaaa", 2}));

TEST(ReplaceAllLiteral, EmptyReplacementDeletes) {
  RE2 re("\"id\": [0-9]+,\\s*");
  std::string text = "{\"id\": 12, \"title\": \"x\", \"id\": 7,\n\"y\": 1}";
  EXPECT_EQ(ReplaceAllLiteral(re, text, ""), 2);
  EXPECT_EQ(text, "{\"title\": \"x\", \"y\": 1}");
}

}  // namespace
