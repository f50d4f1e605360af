#include "platform/runner.h"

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

// A shell line, as the tests write the programs they run.
TCommand Bash(const std::string& line) { return {{"bash", "-c", line}}; }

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

class RunnerTest : public ::testing::Test {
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
  int logFd = -1;
};

TLogSettings RunnerTest::settings;

struct RunCase {
  std::string command;
  std::string output;
  std::string why;  // "": it succeeded
};

void PrintTo(const RunCase& c, std::ostream* os) { *os << c.command; }

class RunnerRunTest : public RunnerTest, public ::testing::WithParamInterface<RunCase> {};

TEST_P(RunnerRunTest, OutputAndStatus) {
  const TOutcome outcome = platform::Run(Bash(GetParam().command));
  EXPECT_EQ(outcome.Output, GetParam().output);
  EXPECT_EQ(outcome.Why, GetParam().why);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RunnerRunTest,
    ::testing::Values(
        RunCase{"printf '  /usr/bin/x\\n'", "/usr/bin/x", ""},
        RunCase{"printf '\\nfirst\\n\\n  second\\nthird \\n\\n'", "first\n\n  second\nthird",
                ""},
        RunCase{"printf ' \\t\\r\\n\\v\\f'", "", ""},
        RunCase{"true", "", ""},
        RunCase{"false", "", "exit status 1"},
        RunCase{"echo out; echo err >&2; exit 2", "out", "exit status 2"},
        RunCase{"echo partial; exit 255", "partial", "exit status 255"},
        RunCase{"echo one two | tr a-z A-Z | sed s/ONE/1/ 2>/dev/null", "1 TWO", ""},
        RunCase{"{ echo 'a b' >&2; } 2>&1 | cat", "a b", ""},
        // NBSP, ideographic space, line separator and NEL are white space too; inner ones stay.
        RunCase{"printf '\\302\\240\\343\\200\\200x\\302\\240y\\342\\200\\250\\302\\205'",
                "x\u00a0y", ""},
        // A byte that is not UTF-8 is text, not space.
        RunCase{"printf ' x\\377 '", "x\xff", ""},
        // A background job that keeps standard output open holds the call until it ends.
        RunCase{"(sleep 0.3; echo late) & echo early", "early\nlate", ""},
        RunCase{"echo before; kill -KILL $$", "before", "signal: killed"}));

struct SignalCase {
  std::string signal;
  std::string name;
};

void PrintTo(const SignalCase& c, std::ostream* os) { *os << "SIG" << c.signal; }

class RunnerSignalTest : public RunnerTest, public ::testing::WithParamInterface<SignalCase> {};

TEST_P(RunnerSignalTest, NamedInLowerCase) {
  // The shell hands its process over to sleep, which unlike bash ignores none of the signals;
  // no core files from the signals that would dump one.
  const TOutcome outcome = platform::Run(Bash("ulimit -c 0; (sleep 0.1; kill -" + GetParam().signal + " $$) & exec sleep 10"));
  EXPECT_EQ(outcome.Output, "");
  EXPECT_EQ(outcome.Why, "signal: " + GetParam().name);
}

INSTANTIATE_TEST_SUITE_P(
    Names, RunnerSignalTest,
    ::testing::Values(SignalCase{"KILL", "killed"}, SignalCase{"TERM", "terminated"},
                      SignalCase{"INT", "interrupt"}, SignalCase{"HUP", "hangup"},
                      SignalCase{"ABRT", "aborted"}, SignalCase{"SEGV", "segmentation fault"},
                      SignalCase{"PIPE", "broken pipe"}, SignalCase{"QUIT", "quit"},
                      SignalCase{"USR1", "user defined signal 1"},
                      SignalCase{"USR2", "user defined signal 2"},
                      SignalCase{"ALRM", "alarm clock"}, SignalCase{"BUS", "bus error"}));

TEST_F(RunnerTest, EnvironmentAndStandardInputAreInherited) {
  setenv("TAVI_SHELL_TEST", "from parent", 1);
  const TOutcome outcome = platform::Run(Bash("echo \"$TAVI_SHELL_TEST\""));
  unsetenv("TAVI_SHELL_TEST");
  EXPECT_EQ(outcome.Output, "from parent");
  EXPECT_EQ(outcome.Why, "");

  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  ASSERT_EQ(write(fds[1], "typed\n", 6), 6);
  close(fds[1]);
  const int saved = dup(STDIN_FILENO);
  dup2(fds[0], STDIN_FILENO);
  close(fds[0]);
  const TOutcome typed = platform::Run(Bash("read -r line; echo \"got $line\""));
  dup2(saved, STDIN_FILENO);
  close(saved);
  EXPECT_EQ(typed.Output, "got typed");
  EXPECT_EQ(typed.Why, "");
}

// The program ignores SIGPIPE and SIGXFSZ for itself; its commands start with the defaults, as
// they would from a shell.
TEST_F(RunnerTest, CommandsStartWithPipeAndFileSizeSignalsAtTheirDefaults) {
  const auto oldPipe = std::signal(SIGPIPE, SIG_IGN);
  const auto oldSize = std::signal(SIGXFSZ, SIG_IGN);
  const TOutcome mask = platform::Run({{"sed", "-n", "s/^SigIgn:[[:space:]]*//p", "/proc/self/status"}});
  std::signal(SIGPIPE, oldPipe);
  std::signal(SIGXFSZ, oldSize);
  ASSERT_EQ(mask.Why, "");
  const unsigned long long ignored = std::stoull(mask.Output, nullptr, 16);
  EXPECT_EQ(ignored & (1ULL << (SIGPIPE - 1)), 0u) << mask.Output;
  EXPECT_EQ(ignored & (1ULL << (SIGXFSZ - 1)), 0u) << mask.Output;
}

// Every argument reaches the program as it stands: nothing in it is syntax, whatever it holds.
TEST_F(RunnerTest, ArgumentsAreHandedOverAsTheyStand) {
  const fs::path marker = fs::temp_directory_path() / ("runner-test-marker-" + std::to_string(getpid()));
  const std::vector<std::string> odd = {"a b",  "'quoted'", "\"double\"", "$HOME", "`touch " + marker.string() + "`",
                                        "; touch " + marker.string(), "*", "", "-n", "line\nbreak"};
  std::vector<std::string> argv = {"printf", "[%s]"};
  argv.insert(argv.end(), odd.begin(), odd.end());
  const TOutcome outcome = platform::Run({argv});
  std::string want;
  for (const std::string& word : odd) want += "[" + word + "]";
  EXPECT_EQ(outcome.Output, want);
  EXPECT_EQ(outcome.Why, "");
  EXPECT_FALSE(fs::exists(marker));
}

TEST_F(RunnerTest, AMissingProgramRunsNothing) {
  const fs::path marker = fs::temp_directory_path() / ("runner-test-marker-" + std::to_string(getpid()));
  const std::string touch = "touch '" + marker.string() + "'";
  const std::pair<TCommand, std::string> cases[] = {
      {{{"no-such-program-for-tavi", "-c", touch}}, "executable file not found in $PATH"},
      {{{"/nonexistent/dir/bash", "-c", touch}}, "start /nonexistent/dir/bash: No such file or directory"},
      {{{"", "-c", touch}}, "executable file not found in $PATH"},
      {{{}}, "executable file not found in $PATH"},
  };
  for (const auto& [command, why] : cases) {
    const TOutcome outcome = platform::Run(command);
    EXPECT_EQ(outcome.Output, "");
    EXPECT_EQ(outcome.Why, why);
  }
  EXPECT_FALSE(fs::exists(marker));
}

// The program is sought in PATH as the runner and FindProgram find it; a path is taken as it is.
TEST_F(RunnerTest, TheProgramIsSoughtInPath) {
  const char* old = std::getenv("PATH");
  const std::string saved = old ? old : "";
  setenv("PATH", "/nonexistent:/bin", 1);
  const TOutcome found = platform::Run({{"sh", "-c", "echo ok"}});
  const auto where = FindProgram("sh");
  setenv("PATH", "/nonexistent", 1);
  const TOutcome missing = platform::Run({{"sh", "-c", "echo ok"}});
  const auto nowhere = FindProgram("sh");
  setenv("PATH", saved.c_str(), 1);
  EXPECT_EQ(found.Output, "ok");
  EXPECT_EQ(found.Why, "");
  EXPECT_EQ(where, std::optional<std::string>("/bin/sh"));
  EXPECT_EQ(missing.Why, "executable file not found in $PATH");
  EXPECT_EQ(nowhere, std::nullopt);

  const TOutcome absolute = platform::Run({{"/bin/sh", "-c", "echo ok"}});
  EXPECT_EQ(absolute.Output, "ok");
  EXPECT_EQ(absolute.Why, "");
  EXPECT_EQ(FindProgram("/bin/sh"), std::optional<std::string>("/bin/sh"));
  EXPECT_EQ(FindProgram("/etc/passwd"), std::nullopt);  // there, but not a program
}

// Error output joins the output where the caller shows a tool's words; standard output goes to
// a file where one is named, whatever the command's status.
TEST_F(RunnerTest, JoinedErrorsAndAnOutputFile) {
  TCommand joined = Bash("echo out; echo err >&2; exit 4");
  joined.JoinErrors = true;
  const TOutcome both = platform::Run(joined);
  EXPECT_EQ(both.Output, "out\nerr");
  EXPECT_EQ(both.Why, "exit status 4");

  const fs::path file = fs::temp_directory_path() / ("runner-test-out-" + std::to_string(getpid()));
  std::ofstream(file) << "an older and longer text\n";
  TCommand toFile = Bash("printf '  kept as written \\n'; echo err >&2; exit 1");
  toFile.OutputFile = file.string();
  toFile.JoinErrors = true;
  const TOutcome written = platform::Run(toFile);
  std::stringstream kept;
  kept << std::ifstream(file).rdbuf();
  fs::remove(file);
  EXPECT_EQ(kept.str(), "  kept as written \n");
  EXPECT_EQ(written.Output, "err");
  EXPECT_EQ(written.Why, "exit status 1");
}

struct RouteCase {
  bool logFile;
  bool verbose;
  bool errOnStderr;
};

void PrintTo(const RouteCase& c, std::ostream* os) {
  *os << "log file " << c.logFile << ", verbose " << c.verbose;
}

class RunnerRouteTest : public RunnerTest, public ::testing::WithParamInterface<RouteCase> {};

TEST_P(RunnerRouteTest, ErrorOutputGoesWhereTheSettingsSay) {
  const RouteCase& c = GetParam();
  UseSettings(c.verbose, c.logFile ? OpenLog() : -1);
  TOutcome result;
  const std::string stderrText = Redirected(STDERR_FILENO, [&] { result = platform::Run(Bash("echo out; echo err >&2")); });

  EXPECT_EQ(result.Output, "out");
  EXPECT_EQ(result.Why, "");
  EXPECT_EQ(stderrText, c.errOnStderr ? "err\n" : "");
  if (c.logFile) {
    const std::string log = LogText();
    EXPECT_EQ(log.size(), 8u) << log;
    EXPECT_NE(log.find("out\n"), std::string::npos) << log;
    EXPECT_NE(log.find("err\n"), std::string::npos) << log;
  }
}

INSTANTIATE_TEST_SUITE_P(Table, RunnerRouteTest,
                         ::testing::Values(RouteCase{true, true, true},
                                           RouteCase{true, false, false},
                                           RouteCase{false, true, true},
                                           RouteCase{false, false, false}));

TEST_F(RunnerTest, LogFileGetsTheUntrimmedOutputOfEachCommand) {
  UseSettings(false, OpenLog());
  EXPECT_EQ(platform::Run(Bash("printf '  first\\n'")).Output, "first");
  EXPECT_EQ(platform::Run(Bash("echo second; exit 3")).Why, "exit status 3");
  EXPECT_EQ(LogText(), "  first\nsecond\n");
}

TEST_F(RunnerTest, LargeOutputOnBothStreams) {
  UseSettings(false, OpenLog());
  const TOutcome outcome =
      platform::Run(Bash("head -c 300000 /dev/zero | tr '\\0' e >&2; head -c 300000 /dev/zero | tr '\\0' o"));
  EXPECT_EQ(outcome.Why, "");
  EXPECT_EQ(outcome.Output, std::string(300000, 'o'));
  EXPECT_EQ(LogText().size(), 600000u);
}

// Lines come while the command runs: the command goes on only once the first line was taken,
// else it gives up waiting and says so. Output and status stay what Run gives.
TEST_F(RunnerTest, LinesComeWhileTheCommandRuns) {
  const fs::path flag = fs::temp_directory_path() / ("shell-test-flag-" + std::to_string(getpid()));
  const std::string command = "echo first; for i in $(seq 500); do [ -e '" + flag.string() +
                              "' ] && break; sleep 0.01; done; [ -e '" + flag.string() +
                              "' ] || echo 'first came late'; printf '\\nlast, unended'; exit 3";
  std::vector<std::string> lines;
  const TOutcome outcome = platform::Run(Bash(command), [&](std::string_view line) {
    lines.emplace_back(line);
    if (line == "first") std::ofstream{flag};
  });
  fs::remove(flag);
  EXPECT_EQ(lines, (std::vector<std::string>{"first", "", "last, unended"}));
  EXPECT_EQ(outcome.Output, "first\n\nlast, unended");
  EXPECT_EQ(outcome.Why, "exit status 3");
}

// A command started beside another runs while the other does: it hears the first command's
// flag, its lines wait for a look, and the ticks of the first come while that one is quiet.
TEST_F(RunnerTest, ACommandStartedBesideRunsWhileAnotherRunsAndTicks) {
  const fs::path flag = fs::temp_directory_path() / ("beside-test-flag-" + std::to_string(getpid()));
  TStartedCommand beside(Bash("for i in $(seq 500); do [ -e '" + flag.string() +
                              "' ] && break; sleep 0.01; done; echo heard; echo twice; exit 4"));
  std::vector<std::string> lines;
  const auto collect = [&](std::string_view line) { lines.emplace_back(line); };
  EXPECT_FALSE(beside.Look(collect));  // still waiting for the flag
  int ticks = 0;
  bool endedWhileFirstRan = false;
  const TOutcome first = platform::Run(Bash("touch '" + flag.string() + "'; sleep 0.5"), {}, [&] {
    ++ticks;
    if (!endedWhileFirstRan) endedWhileFirstRan = beside.Look(collect);
  });
  fs::remove(flag);
  EXPECT_EQ(first.Why, "");
  EXPECT_TRUE(endedWhileFirstRan);
  EXPECT_GE(ticks, 5);  // half a second of silence, a tick at least every 20 ms
  EXPECT_EQ(lines, (std::vector<std::string>{"heard", "twice"}));
  const TOutcome ended = beside.Wait(collect);
  EXPECT_EQ(ended.Output, "heard\ntwice");
  EXPECT_EQ(ended.Why, "exit status 4");
  EXPECT_EQ(lines.size(), 2u);  // handed over once
}

// A started command that is left behind (its caller failed) is stopped, not waited for.
TEST_F(RunnerTest, ACommandStartedBesideThatIsLeftIsStopped) {
  const auto start = std::chrono::steady_clock::now();
  { TStartedCommand left(Bash("sleep 30")); }
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
  TStartedCommand missing({{"/nonexistent/program"}});
  EXPECT_TRUE(missing.Look({}));
  EXPECT_NE(missing.Wait({}).Why, "");
}

// SIGTERM while commands run: each whole command stops (a pipeline's every part, whatever the
// shell started, and a command beside the one waited for), one that ignores SIGTERM is killed
// after the grace, and no further command starts. The catching is undone afterwards, for the other tests of this process.
TEST_F(RunnerTest, AnInterruptionStopsTheWholeCommandAndStartsNoOther) {
  struct Case {
    const char* command;
    std::string why;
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
    TStartedCommand beside(Bash(c.command));
    const TOutcome outcome = platform::Run(Bash(c.command));
    signaller.join();
    EXPECT_EQ(beside.Wait({}).Why, c.why);  // the command beside stops as well
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(15));
    EXPECT_EQ(outcome.Output, "");
    EXPECT_EQ(outcome.Why, c.why);
    EXPECT_EQ(Interruption(), SIGTERM);
    EXPECT_EQ(platform::Run(Bash("echo started")).Why, "not started: the run was interrupted");
  }
  ResetInterruption();
  std::signal(SIGTERM, SIG_DFL);
  std::signal(SIGINT, SIG_DFL);
}

}  // namespace
}  // namespace platform
