#include "utils/text.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include <string>
#include <utility>
#include <vector>

namespace utils {
namespace {

using TPair = std::pair<std::string, std::string>;

TEST(Text, TrimBlanks) {
  const TPair cases[] = {
      {" \ta b\r\t ", "a b"},
      {"\nx\n", "\nx\n"},  // a line end is not a blank
      {" \t\r", ""},
      {"", ""},
  };
  for (const auto& [in, want] : cases) EXPECT_EQ(TrimBlanks(in), want) << in;
}

TEST(Text, UnquoteOnePairOnly) {
  const TPair cases[] = {
      {"\"a b\"", "a b"}, {"'a b'", "a b"},     {"'\"a\"'", "\"a\""}, {"\"\"", ""},
      {"\"", "\""},       {"\"a'", "\"a'"},     {"a\"", "a\""},       {" \"a\" ", " \"a\" "},
  };
  for (const auto& [in, want] : cases) EXPECT_EQ(Unquote(in), want) << in;
}

// The spaces themselves and invalid bytes inside are covered through ShellExec; here the edges.
TEST(Text, TrimUnicodeSpaceEdges) {
  const TPair cases[] = {
      {"\u00a0\u3000\u0085 \u2028", ""},
      {"x \xe3\x80", "x \xe3\x80"},    // a cut U+3000 at the end is text, not space
      {"\x80 x", "\x80 x"},            // so is a lone continuation byte at the start
      {"\u200bx\u200b", "\u200bx\u200b"},  // zero width, but not white space
  };
  for (const auto& [in, want] : cases) EXPECT_EQ(TrimUnicodeSpace(in), want) << in;
}

TEST(Text, IsUtf8) {
  const std::pair<std::string, bool> cases[] = {
      {"", true},
      {"plain", true},
      {"caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80", true},
      {"\xef\xbf\xbf", true},  // U+FFFF: a noncharacter, still well-formed
      {std::string("a\0b", 3), true},
      {"\xff", false},
      {"caf\xe9", false},
      {"\xc3", false},              // cut short
      {"\x80", false},              // lone continuation byte
      {"\xc0\x80", false},          // overlong
      {"\xed\xa0\x80", false},      // surrogate
      {"\xf4\x90\x80\x80", false},  // above U+10FFFF
  };
  for (const auto& [in, want] : cases) EXPECT_EQ(IsUtf8(in), want) << in;
}

TEST(Text, Find) {
  constexpr size_t npos = std::string_view::npos;
  EXPECT_EQ(Find("abcabc", "c"), 2u);
  EXPECT_EQ(Find("abcabc", "c", 3), 5u);
  EXPECT_EQ(Find("abcabc", "abd"), npos);
  EXPECT_EQ(Find("abc", "", 3), 3u);
  EXPECT_EQ(Find("abc", "a", 4), npos);
  // A long needle whose first character is everywhere.
  EXPECT_EQ(Find(std::string(1000, 'a') + "b", std::string(500, 'a') + "b"), 500u);
}

// The one pass over long texts finds what a search for each part finds: parts at the start, at
// the end, across the blocks it compares, of one byte, longer than the text, empty.
TEST(Text, FindEachOnLongTextsIsOneSearchPerPart) {
  std::mt19937 random(1860);
  const std::vector<std::string> pool = {"AppTitle=\"Grafana\"", "\"Welcome to Grafana\"", "{target:\"_blank\",id:\"", "x",
                                         "Grafana\"", std::string(70, 'q')};
  for (int round = 0; round < 4000; ++round) {
    std::string text(std::uniform_int_distribution<size_t>(0, 300)(random), ' ');
    for (char& c : text) c = "aG\"{_AWbq"[std::uniform_int_distribution<int>(0, 8)(random)];
    std::vector<std::string_view> parts;
    const size_t count = std::uniform_int_distribution<size_t>(1, 5)(random);
    for (size_t i = 0; i < count; ++i) parts.push_back(pool[std::uniform_int_distribution<size_t>(0, pool.size() - 2)(random)]);
    if (round % 3 == 0) {  // one of them put in somewhere
      const std::string_view part = parts[std::uniform_int_distribution<size_t>(0, count - 1)(random)];
      text.insert(std::uniform_int_distribution<size_t>(0, text.size())(random), part);
    }
    if (round % 50 == 0) parts.push_back(round % 100 == 0 ? std::string_view(pool.back()) : std::string_view());
    // Every place of every part, each part's in order.
    std::vector<std::vector<size_t>> found(parts.size()), expected(parts.size());
    FindEach(text, parts, [&](size_t k, size_t at) {
      found[k].push_back(at);
      return true;
    });
    for (size_t k = 0; k < parts.size(); ++k) {
      for (size_t at = text.find(parts[k]); !parts[k].empty() && at != std::string::npos; at = text.find(parts[k], at + 1)) {
        expected[k].push_back(at);
      }
    }
    ASSERT_EQ(found, expected) << text;
  }
}

}  // namespace
}  // namespace utils
