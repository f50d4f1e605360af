#include "src/prometheus/discovery_text.h"

#include <gtest/gtest.h>

namespace prometheus {

namespace {

using Targets = std::vector<std::string>;

TEST(SettingsTargets, OneTargetPerLineWithoutBlankOnes) {
  EXPECT_EQ(SettingsTargets("10.0.0.0/24\n10.0.1.0/24\n"), (Targets{"10.0.0.0/24", "10.0.1.0/24"}));
  EXPECT_EQ(SettingsTargets("10.0.0.0/24\n\n  \n\t10.0.1.5 \r\nhost.lan"),
            (Targets{"10.0.0.0/24", "10.0.1.5", "host.lan"}));
  EXPECT_EQ(SettingsTargets("10.0.0.0/24; touch /tmp/x\n"), (Targets{"10.0.0.0/24; touch /tmp/x"}));
  EXPECT_TRUE(SettingsTargets("").empty());
  EXPECT_TRUE(SettingsTargets("\n \n").empty());
  // Comment lines are no targets; a "#" later on a line is part of it.
  EXPECT_EQ(SettingsTargets("# office\n  #10.0.9.0/24\n10.0.0.0/24 # x\n"), (Targets{"10.0.0.0/24 # x"}));
}

TEST(SettingsLines, NumberEveryLineOfTheFile) {
  const auto lines = SettingsLines("# nets\n\n10.0.0.0/24\n -oN=/x \n");
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0].Number, 3u);
  EXPECT_EQ(lines[0].Target, "10.0.0.0/24");
  EXPECT_EQ(lines[1].Number, 4u);
  EXPECT_EQ(lines[1].Target, "-oN=/x");
}

TEST(NmapScan, TargetIsASingleArgumentAndThePortANumber) {
  using Argv = std::vector<std::string>;
  EXPECT_EQ(nmap::Scan("/tmp/tmp.abc", "10.0.0.0/24", 9100).Argv,
            (Argv{"nmap", "--open", "-oG", "/tmp/tmp.abc", "10.0.0.0/24", "-p", "9100"}));
  EXPECT_EQ(nmap::Scan("/tmp/tmp.abc", "10.0.0.0/24; touch /tmp/x", 65535).Argv,
            (Argv{"nmap", "--open", "-oG", "/tmp/tmp.abc", "10.0.0.0/24; touch /tmp/x", "-p", "65535"}));
  EXPECT_EQ(nmap::Scan("/tmp/tmp.abc", "a'b", 1).Argv, (Argv{"nmap", "--open", "-oG", "/tmp/tmp.abc", "a'b", "-p", "1"}));
}

TEST(NmapScan, StatsEverySecondOnlyWhenAsked) {
  EXPECT_EQ(nmap::Scan("/tmp/tmp.abc", "10.0.0.0/24", 9100, true).Argv,
            (std::vector<std::string>{"nmap", "--open", "-oG", "/tmp/tmp.abc", "10.0.0.0/24", "-p", "9100",
                                      "--stats-every", "1s"}));
}

// nmap's lines as --stats-every writes them: only the timing lines tell a percentage.
TEST(ScanStage, PhaseAndPercentOfTimingLines) {
  auto stage = ScanStage("SYN Stealth Scan Timing: About 58.54% done; ETC: 09:22 (0:00:01 remaining)");
  ASSERT_TRUE(stage.has_value());
  EXPECT_EQ(stage->Phase, "SYN Stealth Scan");
  EXPECT_EQ(stage->Percent, "58.54");
  stage = ScanStage("Parallel DNS resolution of 63 hosts. Timing: About 79.37% done; ETC: 09:20 (0:00:00 remaining)");
  ASSERT_TRUE(stage.has_value());
  EXPECT_EQ(stage->Phase, "Parallel DNS resolution of 63 hosts.");
  EXPECT_EQ(stage->Percent, "79.37");
  for (const char* other : {"Stats: 0:00:04 elapsed; 0 hosts completed (64 up), 64 undergoing SYN Stealth Scan",
                            "Starting Nmap 7.93 ( https://nmap.org ) at 2026-12-15 09:20 UTC",
                            "Nmap scan report for 10.0.0.5", "ARP Ping Scan Timing: About %", ""}) {
    EXPECT_FALSE(ScanStage(other).has_value()) << other;
  }
}

TEST(UpHosts, FirstAddressOfEveryUpLineInOrder) {
  const std::string report =
      "# Nmap 7.93 scan initiated Mon Jan  1 00:00:00 2024 as: nmap --open -oG /tmp/tmp.x 10.213.0.0/24 -p 9100\n"
      "Host: 10.213.0.20 ()\tStatus: Up\n"
      "Host: 10.213.0.20 ()\tPorts: 9100/open/tcp//jetdirect///\n"
      "Host: 10.213.0.5 (node5.lan)\tStatus: Up\n"
      "Host: 10.213.0.5 (node5.lan)\tPorts: 9100/open/tcp//jetdirect///\n"
      "Host: 10.213.0.20 ()\tStatus: Up\n"
      "Host: fe80::1 ()\tStatus: Up\n"
      "Host: 10.213.0.7 ()\tStatus: Down\n"
      "# Nmap done at Mon Jan  1 00:00:01 2024 -- 256 IP addresses (3 hosts up) scanned in 0.52 seconds\n";
  EXPECT_EQ(UpHosts(report), (Targets{"10.213.0.20", "10.213.0.5", "10.213.0.20"}));
  EXPECT_TRUE(UpHosts("# Nmap done: 256 IP addresses (0 hosts up)\n").empty());
  EXPECT_TRUE(UpHosts("").empty());
}

}  // namespace

}  // namespace prometheus
