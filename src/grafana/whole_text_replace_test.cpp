#include "src/grafana/whole_text_replace_test.h"

#include <gtest/gtest.h>

#include <string>

namespace grafana {
namespace {

struct ReplaceCase {
  std::string name;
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
        ReplaceCase{"NoMatch", "xyz", "abc", "Q", "abc", 0},
        ReplaceCase{"Plain", "b", "abcb", "X", "aXcX", 2},
        // "." stops at a newline: only the start line is replaced, the rest stays.
        ReplaceCase{"DotStopsAtNewline", "ExecStart.*",
                    "[Service]\nExecStart=/usr/bin/prometheus-node-exporter $ARGS\nRestart=on-failure\n",
                    "ExecStart=/usr/bin/prometheus-node-exporter --collector.textfile",
                    "[Service]\nExecStart=/usr/bin/prometheus-node-exporter --collector.textfile\n"
                    "Restart=on-failure\n",
                    1},
        // Group references and backslashes are inserted as they stand.
        ReplaceCase{"GroupReferencesVerbatim", "(a)(b)", "abab", "$1\\1${2}$$", "$1\\1${2}$$$1\\1${2}$$", 2},
        // Leftmost-first, greedy, non-overlapping.
        ReplaceCase{"NonOverlapping", "aa", "aaaaa", "b", "bba", 2},
        ReplaceCase{"Greedy", "a+", "baaac", "X", "bXc", 1},
        // Empty matches: one at each position, but not right after a non-empty match.
        ReplaceCase{"EmptyMatchesEverywhere", "x*", "abc", "-", "-a-b-c-", 4},
        ReplaceCase{"EmptyAfterMatchSkipped", "a*", "baaac", "-", "-b-c-", 3},
        ReplaceCase{"EmptyText", "", "", "E", "E", 1},
        ReplaceCase{"StartAnchor", "^", "abc", ">", ">abc", 1},
        // Later searches still see the text before them: "^" and "\\b" do not match anew.
        ReplaceCase{"StartAnchorOnlyAtStart", "^a", "aaa", "X", "Xaa", 1},
        ReplaceCase{"WordBoundaryKeepsContext", "\\bb", "ab b", "X", "ab X", 1},
        ReplaceCase{"EndAnchor", "$", "abc", "<", "abc<", 1},
        // Multi-line mode anchors at each line start.
        ReplaceCase{"MultiLineAnchor", "(?m)^", "a\nb", "#", "#a\n#b", 2},
        // Empty matches step over whole UTF-8 code points.
        ReplaceCase{"EmptyMatchStepsCodePoints", "x*", "жё", "-", "-ж-ё-", 3},
        ReplaceCase{"MultiByteLiteral", "ё", "ёжё", "e", "eжe", 2},
        // Replacement that contains the pattern is not searched again.
        ReplaceCase{"ReplacementNotSearched", "a", "aa", "aa", "aaaa", 2}),
    [](const ::testing::TestParamInfo<ReplaceCase>& info) { return info.param.name; });

TEST(ReplaceAllLiteral, EmptyReplacementDeletes) {
  RE2 re("\"id\": [0-9]+,\\s*");
  std::string text = "{\"id\": 12, \"title\": \"x\", \"id\": 7,\n\"y\": 1}";
  EXPECT_EQ(ReplaceAllLiteral(re, text, ""), 2);
  EXPECT_EQ(text, "{\"title\": \"x\", \"y\": 1}");
}

}  // namespace
}  // namespace grafana
