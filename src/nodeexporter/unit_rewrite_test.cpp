#include "src/nodeexporter/unit_rewrite.h"

#include <gtest/gtest.h>

namespace nodeexporter {
namespace {

const std::string kExe = "/usr/bin/node-exporter";
const std::string kStart =
    "ExecStart=/usr/bin/node-exporter --collector.textfile.directory=/var/lib/node_exporter --collector.systemd";
const std::string kEnv = "EnvironmentFile=/etc/default/node-exporter";

TEST(StartLines, NameTheExecutableAndTheCollectors) {
  EXPECT_EQ(ConfigureStartLine(kExe), kStart);
  EXPECT_EQ(ConfigureStartLine("/usr/local/bin/node-exporter"),
            "ExecStart=/usr/local/bin/node-exporter --collector.textfile.directory=/var/lib/node_exporter "
            "--collector.systemd");
  EXPECT_EQ(UnconfigureStartLine(kExe), "ExecStart=/usr/bin/node-exporter");
}

// The unit Debian's prometheus-node-exporter package ships.
const std::string kDebianUnit =
    "[Unit]\n"
    "Description=Prometheus exporter for machine metrics\n"
    "Documentation=https://github.com/prometheus/node_exporter\n"
    "\n"
    "[Service]\n"
    "Restart=on-failure\n"
    "User=prometheus\n"
    "EnvironmentFile=/etc/default/prometheus-node-exporter\n"
    "ExecStart=/usr/bin/prometheus-node-exporter $ARGS\n"
    "ExecReload=/bin/kill -HUP $MAINPID\n"
    "TimeoutStopSec=20s\n"
    "SendSIGKILL=no\n"
    "\n"
    "[Install]\n"
    "WantedBy=multi-user.target\n";

TEST(ConfigureUnit, RewritesDebianUnitStartAndEnvironmentLines) {
  const std::string want =
      "[Unit]\n"
      "Description=Prometheus exporter for machine metrics\n"
      "Documentation=https://github.com/prometheus/node_exporter\n"
      "\n"
      "[Service]\n"
      "Restart=on-failure\n"
      "User=prometheus\n" +
      kEnv + "\n" + kStart + "\n" +
      "ExecReload=/bin/kill -HUP $MAINPID\n"
      "TimeoutStopSec=20s\n"
      "SendSIGKILL=no\n"
      "\n"
      "[Install]\n"
      "WantedBy=multi-user.target\n";
  EXPECT_EQ(ConfigureUnit(kDebianUnit, kExe), want);
}

TEST(ConfigureUnit, IsStableWhenRunAgain) {
  const std::string once = ConfigureUnit(kDebianUnit, kExe);
  EXPECT_EQ(ConfigureUnit(once, kExe), once);
}

TEST(UnconfigureUnit, BareStartLineAndEnvironmentKept) {
  const std::string configured = ConfigureUnit(kDebianUnit, kExe);
  const std::string back = UnconfigureUnit(configured, kExe);
  EXPECT_NE(back.find("\nExecStart=/usr/bin/node-exporter\n"), std::string::npos) << back;
  EXPECT_NE(back.find("\n" + kEnv + "\n"), std::string::npos) << back;
  EXPECT_EQ(back.find("--collector"), std::string::npos) << back;
  // A never-configured unit keeps its own environment line.
  EXPECT_NE(UnconfigureUnit(kDebianUnit, kExe).find("EnvironmentFile=/etc/default/prometheus-node-exporter\n"),
            std::string::npos);
}

struct LineCase {
  const char* name;
  std::string line;       // one line of a unit, without its newline
  std::string configure;  // what ConfigureUnit makes of it
};

class UnitLines : public ::testing::TestWithParam<LineCase> {};

TEST_P(UnitLines, OnlyExactKeysAreRewritten) {
  const LineCase& c = GetParam();
  const std::string unit = "[Service]\n" + c.line + "\nUser=prometheus\n";
  EXPECT_EQ(ConfigureUnit(unit, kExe), "[Service]\n" + c.configure + "\nUser=prometheus\n");
}

INSTANTIATE_TEST_SUITE_P(
    Keys, UnitLines,
    ::testing::Values(
        LineCase{"Start", "ExecStart=/usr/bin/prometheus-node-exporter $ARGS", kStart},
        LineCase{"StartEmpty", "ExecStart=", kStart},
        LineCase{"StartIndented", "  \tExecStart=/x", kStart},
        LineCase{"StartBlanksAroundEquals", "ExecStart \t= /x --y", kStart},
        LineCase{"Environment", "EnvironmentFile=/etc/default/prometheus-node-exporter", kEnv},
        LineCase{"OptionalEnvironmentStaysOptional", "EnvironmentFile=-/etc/default/prometheus-node-exporter",
                 "EnvironmentFile=-/etc/default/node-exporter"},
        LineCase{"OptionalEnvironmentAfterBlanks", "EnvironmentFile = -/etc/x",
                 "EnvironmentFile=-/etc/default/node-exporter"},
        LineCase{"EnvironmentIndented", " EnvironmentFile = /etc/x", kEnv},
        LineCase{"StartPre", "ExecStartPre=/bin/true", "ExecStartPre=/bin/true"},
        LineCase{"StartPost", "ExecStartPost=/bin/sleep 1", "ExecStartPost=/bin/sleep 1"},
        LineCase{"HashComment", "# ExecStart=/usr/bin/old", "# ExecStart=/usr/bin/old"},
        LineCase{"SemicolonComment", ";ExecStart=/usr/bin/old", ";ExecStart=/usr/bin/old"},
        LineCase{"CommentAtStart", "#ExecStart=/usr/bin/old", "#ExecStart=/usr/bin/old"},
        LineCase{"KeyInValue", "Description=runs ExecStart=x", "Description=runs ExecStart=x"},
        LineCase{"LowerCase", "execstart=/x", "execstart=/x"},
        LineCase{"KeyWithoutEquals", "ExecStart /x", "ExecStart /x"},
        LineCase{"PlainEnvironment", "Environment=ARGS=", "Environment=ARGS="},
        LineCase{"LongerEnvironmentKey", "EnvironmentFiles=/x", "EnvironmentFiles=/x"}),
    [](const ::testing::TestParamInfo<LineCase>& info) { return std::string(info.param.name); });

TEST(ConfigureUnit, KeepsPreAndPostLinesAndLeavesOneStartLine) {
  const std::string unit =
      "[Service]\n"
      "# ExecStart is rewritten by the monitoring tool\n"
      "ExecStartPre=/bin/true\n"
      "ExecStart=/usr/bin/prometheus-node-exporter\n"
      "ExecStartPost=/bin/true\n";
  const std::string want =
      "[Service]\n"
      "# ExecStart is rewritten by the monitoring tool\n"
      "ExecStartPre=/bin/true\n" +
      kStart + "\n" + "ExecStartPost=/bin/true\n";
  EXPECT_EQ(ConfigureUnit(unit, kExe), want);
  // No EnvironmentFile= line is invented.
  EXPECT_EQ(ConfigureUnit(unit, kExe).find("EnvironmentFile"), std::string::npos);
}

struct ContinuedCase {
  const char* name;
  std::string unit, configure, unconfigure;
};

// systemd reads a line ending in a backslash together with the lines after it (comment lines in
// between are skipped): the whole of it is one start line, and none of its pieces may stay behind.
TEST(ConfigureUnit, ContinuedLinesAreRewrittenWhole) {
  const std::string bare = "ExecStart=/usr/bin/node-exporter";
  const ContinuedCase cases[] = {
      {"start over three lines",
       "[Service]\nExecStart=/usr/bin/prometheus-node-exporter \\\n  --web.listen-address=127.0.0.1:9100 \\\n"
       "  $ARGS\nUser=prometheus\n",
       "[Service]\n" + kStart + "\nUser=prometheus\n", "[Service]\n" + bare + "\nUser=prometheus\n"},
      {"comment inside the continuation",
       "ExecStart=/x \\\n# a note\n  --y\nUser=p\n", kStart + "\nUser=p\n", bare + "\nUser=p\n"},
      {"escaped backslash ends the line",
       "ExecStart=/x \\\\\n  --y\n", kStart + "\n  --y\n", bare + "\n  --y\n"},
      {"backslash followed by a blank ends the line",
       "ExecStart=/x \\ \n  --y\n", kStart + "\n  --y\n", bare + "\n  --y\n"},
      {"continuation at the end of the file", "ExecStart=/x \\", kStart, bare},
      {"carriage returns", "ExecStart=/x \\\r\n  --y\r\nUser=p\r\n", kStart + "\nUser=p\r\n",
       bare + "\nUser=p\r\n"},
      {"continued optional environment line", "EnvironmentFile=\\\n  -/etc/default/x\nExecStart=/x\n",
       "EnvironmentFile=-/etc/default/node-exporter\n" + kStart + "\n",
       "EnvironmentFile=\\\n  -/etc/default/x\n" + bare + "\n"},
      {"other continued lines keep every byte", "ExecStartPre=/bin/true \\\n  --x\nExecStart=/x\n",
       "ExecStartPre=/bin/true \\\n  --x\n" + kStart + "\n", "ExecStartPre=/bin/true \\\n  --x\n" + bare + "\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ConfigureUnit(c.unit, kExe), c.configure);
    EXPECT_EQ(UnconfigureUnit(c.unit, kExe), c.unconfigure);
    EXPECT_EQ(ConfigureUnit(c.configure, kExe), c.configure);
  }
}

TEST(ConfigureUnit, EveryStartLineAndLastLineWithoutNewline) {
  // Several start lines (a oneshot may have them) are each replaced; a last line needs no newline.
  EXPECT_EQ(ConfigureUnit("ExecStart=/a\nExecStart=/b", kExe), kStart + "\n" + kStart);
  EXPECT_EQ(UnconfigureUnit("ExecStart=/a\r\nUser=x\n", kExe), "ExecStart=/usr/bin/node-exporter\nUser=x\n");
}

}  // namespace
}  // namespace nodeexporter
