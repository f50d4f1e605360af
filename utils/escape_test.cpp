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
  };
  for (const auto& [in, want] : cases) EXPECT_EQ(EscapeControls(in), want) << in;
}

TEST(Escape, FindsC1Controls) {
  const std::pair<std::string, bool> cases[] = {
      {"plain", false}, {"\u00a0", false}, {"a\u0080", true}, {"\u009b[2J", true}, {"\u009f", true},
  };
  for (const auto& [in, want] : cases) EXPECT_EQ(HasC1Control(in), want) << in;
}

}  // namespace
}  // namespace utils
