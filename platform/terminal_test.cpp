#include "platform/terminal.h"

#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>

namespace platform {
namespace {

// Colours never go into a pipe, nor anywhere with NO_COLOR set (even empty) or on a dumb terminal.
TEST(Terminal, NoColourOffATerminalOrWhenRefused) {
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  EXPECT_FALSE(ColourTerminal(fds[1]));
  ::close(fds[0]);
  ::close(fds[1]);
  const char* saved = std::getenv("NO_COLOR");
  ::setenv("NO_COLOR", "", 1);
  EXPECT_FALSE(ColourTerminal(0));
  EXPECT_FALSE(ColourTerminal(1));
  if (saved) {
    ::setenv("NO_COLOR", saved, 1);
  } else {
    ::unsetenv("NO_COLOR");
  }
}

}  // namespace
}  // namespace platform
