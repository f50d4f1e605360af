#include "src/startup.h"

#include <gtest/gtest.h>

#include "platform/memory_disk.h"

namespace {

// The title is looked up whole in the catalogue: the id marked for extraction must be the text
// start-up builds, or the title would never be translated.
TEST(Title, IsItsMarkedCatalogueId) { EXPECT_EQ(Title(), kTitleId); }

TEST(LogLevelName, LevelsMatchIgnoringCaseAndNothingElseIsALevel) {
  const std::pair<std::string, std::optional<std::string>> cases[] = {
      {"info", "info"},   {"ERROR", "error"},   {"Trace", "trace"}, {"DebugExt", "debugext"},
      {"skip", "skip"},   {"verbose", std::nullopt}, {"", std::nullopt}, {"info ", std::nullopt},
      {"notset", std::nullopt},
  };
  for (const auto& [value, want] : cases) EXPECT_EQ(LogLevelName(value), want) << value;
  EXPECT_EQ(LogLevelList(), "error, warn, info, debug, debugext, trace, skip");
}

TEST(IsScanTarget, AddressesNetworksRangesAndNamesButNoOptions) {
  const std::pair<const char*, bool> cases[] = {
      {"10.0.0.7", true},
      {"10.0.0.0/24", true},
      {"0.0.0.0/0", true},
      {"192.168.1-3.1,5,7", true},
      {"10.0.0.*", true},
      {"10.0.0.-20", true},
      {"10.0.0.200-", true},
      {"localhost", true},
      {"node-7.lan", true},
      {"scanme.example.org/30", true},
      {"host_1.corp.", true},
      {"-oN=/etc/prometheus/prometheus.yml", false},
      {"-iL", false},
      {"--script=x", false},
      {"-", false},
      {"", false},
      {"10.0.0.256", false},
      {"10.0.0.0/33", false},
      {"10.0.0.0/", false},
      {"10.0.0", false},
      {"10.0.0.1.2", false},
      {"10.0.0.1-300", false},
      {"10.0-1.0.0/24", false},
      {"10.0.0.0/24 -p 22", false},
      {"10.0.0.0/24;reboot", false},
      {"host name", false},
      {"-host", false},
      {"host-", false},
      {"a..b", false},
      {"::1", false},
      {"$(reboot)", false},
  };
  for (const auto& [target, want] : cases) EXPECT_EQ(IsScanTarget(target), want) << target;
}

TEST(IsPort, OnePortFrom1To65535) {
  const std::pair<const char*, bool> cases[] = {
      {"9100", true}, {"1", true},       {"65535", true}, {"0", false},      {"65536", false}, {"9100,22", false},
      {"", false},    {"-1", false},     {"+9100", false}, {" 9100", false}, {"91OO", false},  {"999999", false},
  };
  for (const auto& [port, want] : cases) EXPECT_EQ(IsPort(port), want) << port;
}

struct ScanCase {
  const char* name;
  std::string network, port, fileText;  // fileText: the -f file, when set
  int exitCode;                          // 0: accepted
  std::string message, err;
  std::vector<std::string> targets;  // when accepted
};

TEST(CheckScanOptions, EveryTargetAndThePortBeforeAnySection) {
  const ScanCase cases[] = {
      {"network", "10.0.0.0/24", "9100", "", 0, "", "", {"10.0.0.0/24"}},
      {"empty network: nothing to scan", "", "9100", "", 0, "", "", {}},
      {"option as network", "-oN=/etc/x", "9100", "", 2, "not a scan target: -n", "\"-oN=/etc/x\"", {}},
      {"port list", "10.0.0.0/24", "9100,22", "", 2, "not a port from 1 to 65535: -p", "\"9100,22\"", {}},
      {"file with comments and blank lines", "", "9100", "# office\n\n10.0.0.0/24\n  \n  # lab\nnode-1\n", 0, "", "",
       {"10.0.0.0/24", "node-1"}},
      {"option in the file", "", "9100", "# office\n10.0.0.0/24\n-oN=/etc/x\n", 2,
       "not a scan target: /etc/tavi/targets:3", "\"-oN=/etc/x\"", {}},
      {"the file replaces -n", "-bad", "9100", "10.0.0.0/24\n", 0, "", "", {"10.0.0.0/24"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    platform::TMemoryDisk disk;
    TOptions options;
    options.Network = c.network;
    options.Port = c.port;
    if (!c.fileText.empty()) {
      options.SettingsFile = "/etc/tavi/targets";
      disk.Put(options.SettingsFile, c.fileText);
    }
    std::vector<std::string> targets;
    const TStatus status = CheckScanOptions(options, disk, targets);
    if (c.exitCode == 0) {
      EXPECT_EQ(status, std::nullopt);
      EXPECT_EQ(targets, c.targets);
      continue;
    }
    ASSERT_TRUE(status);
    EXPECT_EQ(static_cast<int>(status->Code), c.exitCode);
    EXPECT_EQ(status->Message, c.message);
    EXPECT_EQ(status->Err, c.err);
  }
}

TEST(CheckScanOptions, MissingFileIsAReadFailure) {
  platform::TMemoryDisk disk;
  TOptions options;
  options.Port = "9100";
  options.SettingsFile = "/etc/tavi/none";
  std::vector<std::string> targets;
  const TStatus status = CheckScanOptions(options, disk, targets);
  ASSERT_TRUE(status);
  EXPECT_EQ(status->Code, ExitCode::ReadFile);
  EXPECT_EQ(status->Message, "read file: /etc/tavi/none");
}

}  // namespace
