#include "utils/escape.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>

namespace utils {
namespace {

TEST(Escape, ControlsBecomeEscapes) {
  const std::pair<std::string, std::string> cases[] = {
      {"/etc/grafana/provisioning", "/etc/grafana/provisioning"},
      {"Проверка ✓ 𝄞", "Проверка ✓ 𝄞"},  // two, three and four bytes of UTF-8 stay
      {"a\\x1b", "a\\x1b"},              // a backslash stays as it is
      // A window title set, the screen cleared, a line forged.
      {"/p/\x1b]0;owned\a\x1b[2J", "/p/\\x1b]0;owned\\x07\\x1b[2J"},
      {"a\nb\tc\rd", "a\\x0ab\\x09c\\x0dd"},
      {std::string("a\0b", 3), "a\\x00b"},
      {"\x7f", "\\x7f"},
      {"x\u009b2Jy\u0085", "x\\u009b2Jy\\u0085"},  // C1 controls in UTF-8
      {"\u00a0\u00ff", "\u00a0\u00ff"},            // the next code points are text
      {"\x9b" "2J", "\\x9b2J"},                    // a raw C1 byte is no UTF-8
      {"\xc2", "\\xc2"},                           // a cut sequence
      {"\xe0\x80\x80\xed\xa0\x80", "\\xe0\\x80\\x80\\xed\\xa0\\x80"},  // overlong, surrogate
      // Bidirectional embeddings, overrides and isolates reorder the rest of the line.
      {"ok \u202efail", "ok \\u202efail"},
      {"\u202a\u202b\u202c\u202d", "\\u202a\\u202b\\u202c\\u202d"},
      {"\u2066\u2067\u2068\u2069", "\\u2066\\u2067\\u2068\\u2069"},
      {"\u2029\u202f\u2065\u206a", "\u2029\u202f\u2065\u206a"},  // their neighbours are text
  };
  for (const auto& [in, want] : cases) EXPECT_EQ(EscapeControls(in), want) << in;
}

TEST(Escape, MasksControlsForAReport) {
  const std::pair<std::string, std::string> cases[] = {
      {"node_2 10.0.0.12:9100", "node_2 10.0.0.12:9100"},
      {"Проверка ✓ 𝄞", "Проверка ✓ 𝄞"},
      {"a\x1b[2Jb\n", "a?[2Jb?"},
      {"x\u009by", "x?y"},
      {"up \u202enwod", "up ?nwod"},
      {"\u2066a\u2069", "?a?"},
      {"\xff\xc2", "??"},
  };
  for (const auto& [in, want] : cases) EXPECT_EQ(MaskControls(in), want) << in;
}

TEST(Escape, FindsC1Controls) {
  const std::pair<std::string, bool> cases[] = {
      {"plain", false}, {"\u00a0", false}, {"a\u0080", true}, {"\u009b[2J", true}, {"\u009f", true},
  };
  for (const auto& [in, want] : cases) EXPECT_EQ(HasC1Control(in), want) << in;
}

TEST(Escape, HtmlTextCannotOpenATagAnEntityOrLeaveAnAttribute) {
  EXPECT_EQ(HtmlEscape("<b>a & \"b\" 'c'</b>"), "&lt;b&gt;a &amp; &quot;b&quot; &#39;c&#39;&lt;/b&gt;");
  EXPECT_EQ(HtmlEscape("Загрузка"), "Загрузка");
}

}  // namespace
}  // namespace utils
