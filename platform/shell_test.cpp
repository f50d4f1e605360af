#include "platform/shell.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "logging/logger.h"
#include "platform/interrupt.h"

namespace fs = std::filesystem;

namespace platform {
namespace {

using logging::TLogSettings;
using utils::Error;

// Runs body with the descriptor fd pointed at a temporary file and returns what arrived there.
std::string Redirected(int fd, const std::function<void()>& body) {
  FILE* sink = std::tmpfile();
  if (sink == nullptr) return "<no temp file>";
  std::fflush(nullptr);
  const int saved = dup(fd);
  dup2(fileno(sink), fd);
  body();
  dup2(saved, fd);
  close(saved);
  std::string text;
  std::rewind(sink);
  for (int c; (c = std::fgetc(sink)) != EOF;) text += static_cast<char>(c);
  std::fclose(sink);
  return text;
}

class ShellTest : public ::testing::Test {
 protected:
  void SetUp() override { UseSettings(false, -1); }
  void TearDown() override {
    UseSettings(false, -1);  // leave no descriptor of ours in the shared settings
    if (logFd >= 0) close(logFd);
  }

  void UseSettings(bool verbose, int fd) {
    settings = TLogSettings{verbose, "info", fd};
    logging::New(settings);
  }

  int OpenLog() {
    FILE* file = std::tmpfile();
    logFd = dup(fileno(file));
    std::fclose(file);
    return logFd;
  }

  std::string LogText() const {
    std::string text;
    char buffer[4096];
    for (off_t at = 0;;) {
      ssize_t n = pread(logFd, buffer, sizeof buffer, at);
      if (n <= 0) break;
      text.append(buffer, static_cast<size_t>(n));
      at += n;
    }
    return text;
  }

  static TLogSettings settings;  // outlives the test: the logger keeps a reference to it
  TShellSettings bash{"bash"};
  int logFd = -1;
};

TLogSettings ShellTest::settings;

struct RunCase {
  std::string command;
  std::string output;
  Error error;
};

void PrintTo(const RunCase& c, std::ostream* os) { *os << c.command; }

class ShellRunTest : public ShellTest, public ::testing::WithParamInterface<RunCase> {};

TEST_P(ShellRunTest, OutputAndStatus) {
  auto [output, error] = bash.ShellExec(GetParam().command);
  EXPECT_EQ(output, GetParam().output);
  EXPECT_EQ(error, GetParam().error);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ShellRunTest,
    ::testing::Values(
        RunCase{"printf '  /usr/bin/x\\n'", "/usr/bin/x", std::nullopt},
        RunCase{"printf '\\nfirst\\n\\n  second\\nthird \\n\\n'", "first\n\n  second\nthird",
                std::nullopt},
        RunCase{"printf ' \\t\\r\\n\\v\\f'", "", std::nullopt},
        RunCase{"true", "", std::nullopt},
        RunCase{"false", "", "exit status 1"},
        RunCase{"echo out; echo err >&2; exit 2", "out", "exit status 2"},
        RunCase{"echo partial; exit 255", "partial", "exit status 255"},
        RunCase{"echo one two | tr a-z A-Z | sed s/ONE/1/ 2>/dev/null", "1 TWO", std::nullopt},
        RunCase{"{ echo 'a b' >&2; } 2>&1 | cat", "a b", std::nullopt},
        // NBSP, ideographic space, line separator and NEL are white space too; inner ones stay.
        RunCase{"printf '\\302\\240\\343\\200\\200x\\302\\240y\\342\\200\\250\\302\\205'",
                "x\u00a0y", std::nullopt},
        // A byte that is not UTF-8 is text, not space.
        RunCase{"printf ' x\\377 '", "x\xff", std::nullopt},
        // A background job that keeps standard output open holds the call until it ends.
        RunCase{"(sleep 0.3; echo late) & echo early", "early\nlate", std::nullopt},
        RunCase{"echo before; kill -KILL $$", "before", "signal: killed"}));

struct SignalCase {
  std::string signal;
  std::string name;
};

void PrintTo(const SignalCase& c, std::ostream* os) { *os << "SIG" << c.signal; }

class ShellSignalTest : public ShellTest, public ::testing::WithParamInterface<SignalCase> {};

TEST_P(ShellSignalTest, NamedInLowerCase) {
  // The shell hands its process over to sleep, which unlike bash ignores none of the signals;
  // no core files from the signals that would dump one.
  auto [output, error] = bash.ShellExec("ulimit -c 0; (sleep 0.1; kill -" + GetParam().signal +
                                        " $$) & exec sleep 10");
  EXPECT_EQ(output, "");
  EXPECT_EQ(error, "signal: " + GetParam().name);
}

INSTANTIATE_TEST_SUITE_P(
    Names, ShellSignalTest,
    ::testing::Values(SignalCase{"KILL", "killed"}, SignalCase{"TERM", "terminated"},
                      SignalCase{"INT", "interrupt"}, SignalCase{"HUP", "hangup"},
                      SignalCase{"ABRT", "aborted"}, SignalCase{"SEGV", "segmentation fault"},
                      SignalCase{"PIPE", "broken pipe"}, SignalCase{"QUIT", "quit"},
                      SignalCase{"USR1", "user defined signal 1"},
                      SignalCase{"USR2", "user defined signal 2"},
                      SignalCase{"ALRM", "alarm clock"}, SignalCase{"BUS", "bus error"}));

TEST_F(ShellTest, EnvironmentAndStandardInputAreInherited) {
  setenv("TAVI_SHELL_TEST", "from parent", 1);
  auto [output, error] = bash.ShellExec("echo \"$TAVI_SHELL_TEST\"");
  unsetenv("TAVI_SHELL_TEST");
  EXPECT_EQ(output, "from parent");
  EXPECT_FALSE(error);

  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  ASSERT_EQ(write(fds[1], "typed\n", 6), 6);
  close(fds[1]);
  const int saved = dup(STDIN_FILENO);
  dup2(fds[0], STDIN_FILENO);
  close(fds[0]);
  auto [typed, readError] = bash.ShellExec("read -r line; echo \"got $line\"");
  dup2(saved, STDIN_FILENO);
  close(saved);
  EXPECT_EQ(typed, "got typed");
  EXPECT_FALSE(readError);
}

// The program ignores SIGPIPE and SIGXFSZ for itself; its commands start with the defaults, as
// they would from a shell.
TEST_F(ShellTest, CommandsStartWithPipeAndFileSizeSignalsAtTheirDefaults) {
  const auto oldPipe = std::signal(SIGPIPE, SIG_IGN);
  const auto oldSize = std::signal(SIGXFSZ, SIG_IGN);
  auto [mask, maskErr] = bash.ShellExec("exec sed -n 's/^SigIgn:[[:space:]]*//p' /proc/self/status");
  std::signal(SIGPIPE, oldPipe);
  std::signal(SIGXFSZ, oldSize);
  ASSERT_FALSE(maskErr);
  const unsigned long long ignored = std::stoull(mask, nullptr, 16);
  EXPECT_EQ(ignored & (1ULL << (SIGPIPE - 1)), 0u) << mask;
  EXPECT_EQ(ignored & (1ULL << (SIGXFSZ - 1)), 0u) << mask;
}

TEST_F(ShellTest, MissingShellRunsNothing) {
  const fs::path marker = fs::temp_directory_path() / ("shell-test-marker-" + std::to_string(getpid()));
  const std::string touch = "touch '" + marker.string() + "'";

  auto [output, error] = TShellSettings{"no-such-shell-for-tavi"}.ShellExec(touch);
  EXPECT_EQ(output, "");
  EXPECT_EQ(error, "executable file not found in $PATH");

  auto [pathOutput, pathError] = TShellSettings{"/nonexistent/dir/bash"}.ShellExec(touch);
  EXPECT_EQ(pathOutput, "");
  EXPECT_EQ(pathError, "start /nonexistent/dir/bash: No such file or directory");

  EXPECT_EQ(TShellSettings{""}.ShellExec(touch).second, "executable file not found in $PATH");
  EXPECT_FALSE(fs::exists(marker));
}

TEST_F(ShellTest, ShellIsSoughtInPath) {
  const char* old = std::getenv("PATH");
  const std::string saved = old ? old : "";
  setenv("PATH", "/nonexistent:/bin", 1);
  auto [found, foundError] = TShellSettings{"sh"}.ShellExec("echo ok");
  setenv("PATH", "/nonexistent", 1);
  auto [missing, missingError] = TShellSettings{"sh"}.ShellExec("echo ok");
  setenv("PATH", saved.c_str(), 1);
  EXPECT_EQ(found, "ok");
  EXPECT_FALSE(foundError);
  EXPECT_EQ(missingError, "executable file not found in $PATH");

  auto [absolute, absoluteError] = TShellSettings{"/bin/sh"}.ShellExec("echo ok");
  EXPECT_EQ(absolute, "ok");
  EXPECT_FALSE(absoluteError);
}

struct RouteCase {
  bool logFile;
  bool verbose;
  bool errOnStderr;
};

void PrintTo(const RouteCase& c, std::ostream* os) {
  *os << "log file " << c.logFile << ", verbose " << c.verbose;
}

class ShellRouteTest : public ShellTest, public ::testing::WithParamInterface<RouteCase> {};

TEST_P(ShellRouteTest, ErrorOutputGoesWhereTheSettingsSay) {
  const RouteCase& c = GetParam();
  UseSettings(c.verbose, c.logFile ? OpenLog() : -1);
  std::pair<std::string, Error> result;
  const std::string stderrText =
      Redirected(STDERR_FILENO, [&] { result = bash.ShellExec("echo out; echo err >&2"); });

  EXPECT_EQ(result.first, "out");
  EXPECT_FALSE(result.second);
  EXPECT_EQ(stderrText, c.errOnStderr ? "err\n" : "");
  if (c.logFile) {
    const std::string log = LogText();
    EXPECT_EQ(log.size(), 8u) << log;
    EXPECT_NE(log.find("out\n"), std::string::npos) << log;
    EXPECT_NE(log.find("err\n"), std::string::npos) << log;
  }
}

INSTANTIATE_TEST_SUITE_P(Table, ShellRouteTest,
                         ::testing::Values(RouteCase{true, true, true},
                                           RouteCase{true, false, false},
                                           RouteCase{false, true, true},
                                           RouteCase{false, false, false}));

TEST_F(ShellTest, LogFileGetsTheUntrimmedOutputOfEachCommand) {
  UseSettings(false, OpenLog());
  EXPECT_EQ(bash.ShellExec("printf '  first\\n'").first, "first");
  EXPECT_EQ(bash.ShellExec("echo second; exit 3").second, "exit status 3");
  EXPECT_EQ(LogText(), "  first\nsecond\n");
}

TEST_F(ShellTest, LargeOutputOnBothStreams) {
  UseSettings(false, OpenLog());
  auto [output, error] =
      bash.ShellExec("head -c 300000 /dev/zero | tr '\\0' e >&2; head -c 300000 /dev/zero | tr '\\0' o");
  EXPECT_FALSE(error);
  EXPECT_EQ(output, std::string(300000, 'o'));
  EXPECT_EQ(LogText().size(), 600000u);
}

// Lines come while the command runs: the command goes on only once the first line was taken,
// else it gives up waiting and says so. Output and status stay what ShellExec gives.
TEST_F(ShellTest, LinesComeWhileTheCommandRuns) {
  const fs::path flag = fs::temp_directory_path() / ("shell-test-flag-" + std::to_string(getpid()));
  const std::string command = "echo first; for i in $(seq 500); do [ -e '" + flag.string() +
                              "' ] && break; sleep 0.01; done; [ -e '" + flag.string() +
                              "' ] || echo 'first came late'; printf '\\nlast, unended'; exit 3";
  std::vector<std::string> lines;
  auto [output, error] = bash.ShellExec(command, [&](std::string_view line) {
    lines.emplace_back(line);
    if (line == "first") std::ofstream{flag};
  });
  fs::remove(flag);
  EXPECT_EQ(lines, (std::vector<std::string>{"first", "", "last, unended"}));
  EXPECT_EQ(output, "first\n\nlast, unended");
  EXPECT_EQ(error, "exit status 3");
}

// SIGTERM while a command runs: the whole command stops (a pipeline's every part, whatever
// the shell started), one that ignores SIGTERM is killed after the grace, and no further command
// starts. The catching is undone afterwards, for the other tests of this process.
TEST_F(ShellTest, AnInterruptionStopsTheWholeCommandAndStartsNoOther) {
  struct Case {
    const char* command;
    Error error;
  } cases[] = {
      {"sleep 30 | cat; echo never", "signal: terminated"},
      {"trap '' TERM; sleep 30 | cat; echo never", "signal: killed"},
  };
  CatchInterrupts();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command);
    ResetInterruption();
    std::thread signaller([] {
      std::this_thread::sleep_for(std::chrono::milliseconds(300));
      kill(getpid(), SIGTERM);
    });
    const auto start = std::chrono::steady_clock::now();
    auto [output, error] = bash.ShellExec(c.command);
    signaller.join();
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(15));
    EXPECT_EQ(output, "");
    EXPECT_EQ(error, c.error);
    EXPECT_EQ(Interruption(), SIGTERM);
    EXPECT_EQ(bash.ShellExec("echo started").second, "not started: the run was interrupted");
  }
  ResetInterruption();
  std::signal(SIGTERM, SIG_DFL);
  std::signal(SIGINT, SIG_DFL);
}

}  // namespace
}  // namespace platform
