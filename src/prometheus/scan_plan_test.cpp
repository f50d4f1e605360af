#include "src/prometheus/scan_plan.h"

#include <gtest/gtest.h>

#include "testing/memory_disk.h"
#include "src/exit_codes.h"

namespace prometheus {
namespace {

using Strings = std::vector<std::string>;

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

// A port is a number: leading zeros do not make another port.
TEST(ParsePort, OnePortFrom1To65535AsANumber) {
  const std::pair<const char*, std::optional<uint16_t>> cases[] = {
      {"9100", 9100},          {"1", 1},                {"65535", 65535},        {"09100", 9100},
      {"0009100", 9100},       {"00001", 1},            {"0", std::nullopt},     {"000", std::nullopt},
      {"65536", std::nullopt}, {"9100,22", std::nullopt}, {"", std::nullopt},    {"-1", std::nullopt},
      {"+9100", std::nullopt}, {" 9100", std::nullopt}, {"91OO", std::nullopt},  {"999999", std::nullopt},
      {"99999999999999999999999", std::nullopt},
  };
  for (const auto& [port, want] : cases) EXPECT_EQ(ParsePort(port), want) << port;
}

struct ScanCase {
  const char* name;
  std::string network, port, fileText;  // fileText: the -f file, when set
  int exitCode;                          // 0: accepted
  std::string message, err;
  Strings targets;  // when accepted
  uint16_t number = 9100;
};

TEST(CheckScanOptions, EveryTargetAndThePortBeforeAnySection) {
  const ScanCase cases[] = {
      {"network", "10.0.0.0/24", "9100", "", 0, "", "", {"10.0.0.0/24"}},
      {"port with a leading zero", "10.0.0.0/24", "09100", "", 0, "", "", {"10.0.0.0/24"}, 9100},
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
    const platform::TResult<TScanPlan> plan = CheckScanOptions(options, disk);
    if (c.exitCode == 0) {
      ASSERT_TRUE(plan) << plan.error().Message();
      EXPECT_EQ(plan->Targets, c.targets);
      EXPECT_EQ(plan->Port, c.number);
      continue;
    }
    ASSERT_FALSE(plan);
    EXPECT_EQ(static_cast<int>(ExitCodeOf(plan.error().Kind)), c.exitCode);
    EXPECT_EQ(plan.error().Message(), c.message);
    EXPECT_EQ(plan.error().Why, c.err);
  }
}

TEST(CheckScanOptions, MissingFileIsAReadFailure) {
  platform::TMemoryDisk disk;
  TOptions options;
  options.SettingsFile = "/etc/tavi/none";
  const platform::TResult<TScanPlan> plan = CheckScanOptions(options, disk);
  ASSERT_FALSE(plan);
  EXPECT_EQ(ExitCodeOf(plan.error().Kind), ExitCode::ReadFile);
  EXPECT_EQ(plan.error().Message(), "read file: /etc/tavi/none");
}

}  // namespace
}  // namespace prometheus
