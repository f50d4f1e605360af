#include "logging/logger.h"

#include <gtest/gtest.h>
#include <re2/re2.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "utils/catalog.h"

namespace fs = std::filesystem;

namespace logging {
namespace {

const std::string ESC = "\x1b";
const std::string kTime = R"(\d\d:\d\d:\d\d )";

// A packet socket keeps the boundaries of write calls, so every received packet is exactly
// what one write handed over.
struct PacketSink {
  int readEnd = -1;
  int writeEnd = -1;
  PacketSink() {
    int fds[2];
    if (socketpair(AF_UNIX, SOCK_SEQPACKET, 0, fds) == 0) {
      readEnd = fds[0];
      writeEnd = fds[1];
    }
  }
  ~PacketSink() {
    close(readEnd);
    close(writeEnd);
  }
  std::vector<std::string> Packets() const {
    std::vector<std::string> out;
    char buffer[65536];
    for (;;) {
      ssize_t n = recv(readEnd, buffer, sizeof buffer, MSG_DONTWAIT);
      if (n < 0) break;
      out.emplace_back(buffer, static_cast<size_t>(n));
    }
    return out;
  }
};

struct Written {
  std::vector<std::string> term;
  std::vector<std::string> file;
};

class LoggerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    utils::SetupCatalog("", "", "");
    settings = TLogSettings{true, "skip", file.writeEnd};
    logging::New(settings);
  }
  void TearDown() override {
    // The logger keeps a reference; leave it one that outlives this test and holds no descriptor.
    static TLogSettings idle;
    idle = TLogSettings{};
    logging::New(idle);
  }

  // Runs body with standard output sent into a packet socket; nothing else may print meanwhile.
  Written Capture(const std::function<void()>& body) {
    PacketSink term;
    std::fflush(stdout);
    int saved = dup(STDOUT_FILENO);
    dup2(term.writeEnd, STDOUT_FILENO);
    body();
    dup2(saved, STDOUT_FILENO);
    close(saved);
    return Written{term.Packets(), file.Packets()};
  }

  Written Send(TlogAlert record) {
    return Capture([&] { logging::Alert(record); });
  }

  PacketSink file;
  TLogSettings settings;
};

struct PrefixCase {
  std::string level;
  std::string colour;
  std::string upper;
};

class LoggerPrefixTest : public LoggerTest, public ::testing::WithParamInterface<PrefixCase> {};

TEST_P(LoggerPrefixTest, TimedLevelLines) {
  const PrefixCase& c = GetParam();
  Written out = Send({std::nullopt, c.level, "M"});
  ASSERT_EQ(out.term.size(), 1u);
  ASSERT_EQ(out.file.size(), 1u);
  EXPECT_TRUE(RE2::FullMatch(out.term[0], kTime + RE2::QuoteMeta("[ " + c.colour + ESC + "[1m" +
                                                                  c.upper + ESC + "[0m ] - M\n")))
      << out.term[0];
  EXPECT_TRUE(RE2::FullMatch(out.file[0], kTime + RE2::QuoteMeta("[ " + c.upper + " ] - M\n")))
      << out.file[0];
}

INSTANTIATE_TEST_SUITE_P(Levels, LoggerPrefixTest,
                         ::testing::Values(PrefixCase{"error", ESC + "[31m", "ERROR"},
                                           PrefixCase{"warn", ESC + "[33m", "WARN"},
                                           PrefixCase{"info", ESC + "[32m", "INFO"},
                                           PrefixCase{"debug", ESC + "[36m", "DEBUG"},
                                           PrefixCase{"debugext", ESC + "[35m", "DEBUGEXT"},
                                           PrefixCase{"trace", ESC + "[34m", "TRACE"},
                                           PrefixCase{"skip", "", "SKIP"}));

TEST_F(LoggerTest, NotsetLinesHaveNoTimeAndNoError) {
  Written out = Send({std::string("boom"), "notset", "continued"});
  EXPECT_EQ(out.term, std::vector<std::string>{"[ " + ESC + "[32m.." + ESC + "[0m ] continued\n"});
  EXPECT_EQ(out.file, std::vector<std::string>{"[ .. ] continued\n"});
}

TEST_F(LoggerTest, ErrorFormShowsTheErrorInYellowBrackets) {
  Written out = Send({std::string("exit status 1"), "error", "exec nmap"});
  ASSERT_EQ(out.term.size(), 1u);
  ASSERT_EQ(out.file.size(), 1u);
  EXPECT_TRUE(RE2::FullMatch(
      out.term[0], kTime + RE2::QuoteMeta("[ " + ESC + "[31m" + ESC + "[1mERROR" + ESC +
                                          "[0m ] - exec nmap [ " + ESC + "[33mexit status 1" +
                                          ESC + "[0m ]\n")))
      << out.term[0];
  EXPECT_TRUE(RE2::FullMatch(out.file[0], kTime + R"(\[ ERROR \] - exec nmap \[ exit status 1 \]\n)"))
      << out.file[0];
}

TEST_F(LoggerTest, TrailingNewlineRules) {
  Written plain = Send({std::nullopt, "info", "two\n"});
  ASSERT_EQ(plain.file.size(), 1u);
  EXPECT_TRUE(plain.file[0].ends_with("] - two\n\n")) << plain.file[0];
  ASSERT_EQ(plain.term.size(), 1u);
  EXPECT_TRUE(plain.term[0].ends_with(" ] - two\n\n")) << plain.term[0];

  Written notset = Send({std::nullopt, "notset", "line\n"});
  EXPECT_EQ(notset.file, std::vector<std::string>{"[ .. ] line\n"});

  Written withError = Send({std::string("E"), "warn", "M"});
  ASSERT_EQ(withError.file.size(), 1u);
  EXPECT_TRUE(withError.file[0].ends_with("] - M [ E ]\n")) << withError.file[0];
}

// A path that another user named reaches the terminal and the log as text, not as commands.
TEST_F(LoggerTest, ControlCharactersInMessageAndErrorAreEscaped) {
  Written out = Send({std::string("open /p/\x1b[2J: denied\u009b"), "warn",
                      "backup: /p/\x1b]0;owned\a\nforged line"});
  ASSERT_EQ(out.term.size(), 1u);
  ASSERT_EQ(out.file.size(), 1u);
  EXPECT_TRUE(out.file[0].ends_with(
      "] - backup: /p/\\x1b]0;owned\\x07\\x0aforged line [ open /p/\\x1b[2J: denied\\u009b ]\n"))
      << out.file[0];
  EXPECT_NE(out.term[0].find("/p/\\x1b]0;owned\\x07\\x0aforged line"), std::string::npos) << out.term[0];
  EXPECT_NE(out.term[0].find("/p/\\x1b[2J: denied\\u009b"), std::string::npos) << out.term[0];
  EXPECT_EQ(out.term[0].find('\a'), std::string::npos);
  EXPECT_EQ(out.term[0].find("\u009b"), std::string::npos);
}

struct ThresholdCase {
  std::string threshold;
  std::string level;
  bool written;
};

class LoggerThresholdTest : public LoggerTest,
                            public ::testing::WithParamInterface<ThresholdCase> {};

TEST_P(LoggerThresholdTest, FiltersByNumber) {
  settings.LogLevel = GetParam().threshold;  // read afresh on every message
  Written out = Send({std::nullopt, GetParam().level, "M"});
  const size_t expected = GetParam().written ? 1 : 0;
  EXPECT_EQ(out.term.size(), expected);
  EXPECT_EQ(out.file.size(), expected);
}

INSTANTIATE_TEST_SUITE_P(
    Table, LoggerThresholdTest,
    ::testing::Values(
        ThresholdCase{"info", "notset", true}, ThresholdCase{"info", "error", true},
        ThresholdCase{"info", "warn", true}, ThresholdCase{"info", "info", true},
        ThresholdCase{"info", "debug", false}, ThresholdCase{"info", "trace", false},
        ThresholdCase{"info", "skip", false}, ThresholdCase{"debug", "debug", true},
        ThresholdCase{"debug", "debugext", false}, ThresholdCase{"trace", "trace", true},
        ThresholdCase{"trace", "skip", false}, ThresholdCase{"skip", "skip", true},
        ThresholdCase{"skip", "trace", true}, ThresholdCase{"notset", "notset", true},
        ThresholdCase{"notset", "error", false}, ThresholdCase{"ERROR", "error", false},
        ThresholdCase{"ERROR", "notset", true}, ThresholdCase{"", "error", false},
        ThresholdCase{"", "notset", true}));

TEST_F(LoggerTest, EmptyLevelIsFilledIn) {
  TlogAlert failed{std::string("E"), "", "M"};
  Written out = Capture([&] { logging::Alert(failed); });
  EXPECT_EQ(failed.Level, "warn");
  ASSERT_EQ(out.file.size(), 1u);
  EXPECT_NE(out.file[0].find("[ WARN ] - M [ E ]"), std::string::npos) << out.file[0];

  TlogAlert fine{std::nullopt, "", "M"};
  out = Capture([&] { logging::Alert(fine); });
  EXPECT_EQ(fine.Level, "info");
  ASSERT_EQ(out.file.size(), 1u);
  EXPECT_NE(out.file[0].find("[ INFO ] - M\n"), std::string::npos) << out.file[0];
}

TEST_F(LoggerTest, VerboseAndFileChooseTheStreams) {
  settings.Verbose = false;
  Written quiet = Send({std::string("E"), "error", "M"});
  EXPECT_TRUE(quiet.term.empty());
  EXPECT_EQ(quiet.file.size(), 1u);

  TLogSettings noFile{true, "info", -1};
  logging::New(noFile);
  Written termOnly = Send({std::string("E"), "error", "M"});
  EXPECT_EQ(termOnly.term.size(), 1u);
  EXPECT_TRUE(termOnly.file.empty());

  // The file writers keep the descriptor they were built with.
  noFile.Fd = file.writeEnd;
  Written still = Send({std::nullopt, "info", "M"});
  EXPECT_TRUE(still.file.empty());
}

TEST_F(LoggerTest, TimeOfDayIsLocal) {
  const char* oldTz = std::getenv("TZ");
  const std::string savedTz = oldTz ? oldTz : "";
  setenv("TZ", "XYZ-5:30", 1);  // UTC+5:30, so local and universal time differ
  tzset();
  auto expected = [] {
    std::time_t now = std::time(nullptr) + 5 * 3600 + 30 * 60;
    std::tm shifted{};
    gmtime_r(&now, &shifted);
    char text[16];
    std::strftime(text, sizeof text, "%H:%M:%S ", &shifted);
    return std::string(text);
  };
  const std::string before = expected();
  Written out = Send({std::nullopt, "info", "M"});
  const std::string after = expected();
  if (oldTz) setenv("TZ", savedTz.c_str(), 1); else unsetenv("TZ");
  tzset();
  ASSERT_EQ(out.file.size(), 1u);
  const std::string stamp = out.file[0].substr(0, 9);
  EXPECT_TRUE(stamp == before || stamp == after) << stamp << " vs " << before;
}

TEST_F(LoggerTest, TerminalShowsTranslatedLevelInUnicodeUpperCase) {
  std::string pattern = (fs::temp_directory_path() / "logger-test.XXXXXX").string();
  ASSERT_NE(mkdtemp(pattern.data()), nullptr);
  const fs::path dir = pattern;
  fs::create_directories(dir / "ru/LC_MESSAGES");
  std::ofstream(dir / "ru/LC_MESSAGES/tavi.po")
      << "msgid \"\"\nmsgstr \"Content-Type: text/plain; charset=UTF-8\\n\"\n\n"
      << "msgid \"info\"\nmsgstr \"инфо\"\n\nmsgid \"warn\"\nmsgstr \"straße\"\n";
  utils::SetupCatalog(dir.string(), "ru_RU.UTF-8", "tavi");
  logging::New(settings);
  utils::SetupCatalog("", "", "");  // prefixes keep the translations of the moment New ran
  fs::remove_all(dir);

  Written info = Send({std::nullopt, "info", "M"});
  ASSERT_EQ(info.term.size(), 1u);
  EXPECT_NE(info.term[0].find("[ " + ESC + "[32m" + ESC + "[1mИНФО" + ESC + "[0m ] - M"),
            std::string::npos)
      << info.term[0];
  ASSERT_EQ(info.file.size(), 1u);
  EXPECT_NE(info.file[0].find("[ INFO ] - M"), std::string::npos) << info.file[0];

  Written warn = Send({std::nullopt, "warn", "M"});
  ASSERT_EQ(warn.term.size(), 1u);
  EXPECT_NE(warn.term[0].find(ESC + "[1mSTRASSE" + ESC), std::string::npos) << warn.term[0];
}

TEST(LoggerDefaults, SettingsBeforeNew) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");  // a fresh process, untouched by other tests
  EXPECT_EXIT(
      {
        const TLogSettings& s = logging::Settings();
        const bool fresh = !s.Verbose && s.LogLevel.empty() && s.Fd == -1;
        std::exit(fresh ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

TEST(LoggerLevels, Numbers) {
  const std::pair<std::string, int> table[] = {
      {"notset", 0}, {"error", 1}, {"warn", 2},  {"info", 3},  {"debug", 4},
      {"debugext", 5}, {"trace", 6}, {"skip", 99}, {"INFO", 0}, {"", 0}, {"verbose", 0},
  };
  for (const auto& [name, number] : table) EXPECT_EQ(logging::LevelNumber(name), number) << name;
}

}  // namespace
}  // namespace logging
