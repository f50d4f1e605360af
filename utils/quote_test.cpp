#include "utils/quote.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <string>

namespace utils {
namespace {

TEST(ShellQuote, Forms) {
  EXPECT_EQ(ShellQuote(""), "''");
  EXPECT_EQ(ShellQuote("abc"), "'abc'");
  EXPECT_EQ(ShellQuote("it's"), "'it'\\''s'");
  EXPECT_EQ(ShellQuote("''"), "''\\'''\\'''");
}

// Runs bash -c "printf %s <quoted>" and returns what bash printed.
std::string ThroughBash(const std::string& text) {
  std::string inner = "printf %s " + ShellQuote(text);
  std::string cmd = "bash -c " + ShellQuote(inner);
  FILE* p = popen(cmd.c_str(), "r");
  if (p == nullptr) return "<popen failed>";
  std::string out;
  std::array<char, 4096> buf;
  size_t n;
  while ((n = fread(buf.data(), 1, buf.size(), p)) > 0) out.append(buf.data(), n);
  int status = pclose(p);
  if (status != 0) out += "<exit " + std::to_string(status) + ">";
  return out;
}

TEST(ShellQuote, HostileTextsRoundTripThroughBash) {
  const std::string cases[] = {
      "",
      "plain",
      "two words",
      "$(touch /tmp/shellquote-pwned)",
      "`id`",
      "a; rm -rf /nonexistent-dir",
      "x' ; echo injected ; '",
      "'",
      "''''",
      "\"double\" and 'single'",
      "line one\nline two\n",
      "tab\there",
      "back\\slash \\' \\\\",
      "$HOME ${PATH} $1 !! * ? [a-z] ~ # &",
      "a\x01\x7f control",
      "-n",
      "%s %d %%",
      "юникод ✓",
  };
  for (const auto& text : cases) {
    EXPECT_EQ(ThroughBash(text), text) << "text: " << text;
  }
  EXPECT_NE(access("/tmp/shellquote-pwned", F_OK), 0);
}

}  // namespace
}  // namespace utils
