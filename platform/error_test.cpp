#include "platform/error.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>

namespace platform {
namespace {

// How a failure reads: a step of the program's own with its subject after ": ", a system call
// as the system's tools write one, and why after either.
TEST(Error, MessageAndTextReadAsTheLogShowsThem) {
  const std::pair<TError, std::pair<std::string, std::string>> cases[] = {
      {{ErrorKind::ReadFile, "read file", "/etc/x", "open /etc/x: No such file or directory"},
       {"read file: /etc/x", "read file: /etc/x: open /etc/x: No such file or directory"}},
      {SysError(ErrorKind::WriteFile, "rename", "/etc/x", EXDEV),
       {"rename /etc/x", "rename /etc/x: Invalid cross-device link"}},
      {{ErrorKind::Command, "read node-exporter.service file", "", "why"},
       {"read node-exporter.service file", "read node-exporter.service file: why"}},
      {{ErrorKind::Command, "", "", "exit status 1"}, {"", "exit status 1"}},
      {{ErrorKind::Command, "", "http://127.0.0.1:9/", "Connection refused"},
       {"http://127.0.0.1:9/", "http://127.0.0.1:9/: Connection refused"}},
      {{ErrorKind::Usage, "not a port", "-p", ""}, {"not a port: -p", "not a port: -p"}},
  };
  for (const auto& [error, want] : cases) {
    EXPECT_EQ(error.Message(), want.first);
    EXPECT_EQ(error.Text(), want.second);
  }
  EXPECT_EQ(SysError(ErrorKind::ReadFile, "open", "/x", ENOENT).Errno, ENOENT);
}

TResult<int> Parsed(const std::string& text) {
  if (text.empty()) return Fail(SysError(ErrorKind::ReadFile, "open", "/etc/n", ENOENT));
  return static_cast<int>(text.size());
}

TResult<int> Doubled(const std::string& text) {
  TRY_VALUE(const int n, Parsed(text).As(ErrorKind::CopyFile, "copying", "n"));
  return 2 * n;
}

TResult<> Checked(const std::string& text) {
  TRY(Doubled(text));
  return {};
}

// A failure passes up unchanged by TRY; As tells it as the caller's step, keeping the cause's
// whole text as why and its details; a value passes As untouched.
TEST(Error, PropagationAndTheCallersStep) {
  EXPECT_EQ(Doubled("abc").value_or(0), 6);
  const TResult<int> failed = Doubled("");
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().Kind, ErrorKind::CopyFile);
  EXPECT_EQ(failed.error().Text(), "copying: n: open /etc/n: No such file or directory");
  EXPECT_EQ(failed.error().Errno, ENOENT);
  EXPECT_FALSE(failed.error().SystemCall);
  EXPECT_TRUE(Checked("x"));
  EXPECT_EQ(Checked("").error().Text(), failed.error().Text());

  TError cause{ErrorKind::Command, "", "", "exit status 1", {"line 1", "line 2"}};
  const TError told = cause.As(ErrorKind::Command, "promtool refused the configuration", "/etc/p.yml");
  EXPECT_EQ(told.Text(), "promtool refused the configuration: /etc/p.yml: exit status 1");
  EXPECT_EQ(told.Details, cause.Details);
}

}  // namespace
}  // namespace platform
