#include "src/nodeexporter/section.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/memory_disk.h"
#include "platform/recording_commands.h"

namespace nodeexporter {
namespace {

using Strings = std::vector<std::string>;

const std::string kUnit = "/lib/systemd/system/node-exporter.service";
const std::string kService = "/etc/systemd/system/getmetrics.service";
const std::string kTimer = "/etc/systemd/system/timer@.timer";
const std::string kCollector = "/var/lib/node_exporter";

// A unit as Debian packages it, with the two lines the section may rewrite.
std::string Unit(const std::string& environmentLine, const std::string& startLine) {
  return "[Unit]\n"
         "Description=Prometheus exporter for machine metrics\n"
         "\n"
         "[Service]\n" +
         environmentLine + "\n" + startLine + "\n" +
         "\n"
         "[Install]\n"
         "WantedBy=multi-user.target\n";
}

const std::string kPackaged =
    Unit("EnvironmentFile=/etc/default/prometheus-node-exporter", "ExecStart=/usr/bin/prometheus-node-exporter $ARGS");
const std::string kOwnEnvironment = "EnvironmentFile=/etc/default/node-exporter";

std::string Configured(const std::string& exe) {
  return Unit(kOwnEnvironment,
              "ExecStart=" + exe + " --collector.textfile.directory=/var/lib/node_exporter --collector.systemd");
}

// A host with the packaged exporter; the timer's states and the executable lookup are set per test.
struct THost {
  THost() {
    disk.Put(kUnit, kPackaged);
    disk.PutDir("/etc/systemd/system");
    disk.PutDir("/var/lib");
    commands.On("command -v node-exporter", [](const std::string&) {
      return platform::TCommandResult{"/usr/bin/prometheus-node-exporter", std::nullopt};
    });
  }
  void TimerStates(bool enabled, bool active) {
    if (!enabled) commands.Fail("systemctl is-enabled ");
    if (!active) commands.Fail("systemctl is-active ");
  }
  TStatus Run(Mode mode) { return NodeExporterSection(mode, host); }
  // Paths changed since the given count of changes.
  Strings ChangesSince(size_t from) const { return Strings(disk.Changes().begin() + from, disk.Changes().end()); }

  platform::TMemoryDisk disk;
  platform::TRecordingCommands commands;
  platform::TPlatform host{disk, commands};
};

TEST(NodeExporterSection, ConfigureRewritesTheUnitAndInstallsTheTimer) {
  THost h;
  h.TimerStates(false, false);
  ASSERT_EQ(h.Run(Mode::Configure), std::nullopt);

  EXPECT_EQ(h.disk.Changes(), (Strings{kCollector, kUnit, kService, kTimer}));
  EXPECT_EQ(h.disk.TypeOf(kCollector), platform::Kind::Directory);
  EXPECT_EQ(h.disk.ModeOf(kCollector), 0755u);
  EXPECT_EQ(h.disk.Get(kUnit), Configured("/usr/bin/prometheus-node-exporter"));
  // Both unit texts as the file maker writes them: the program's text and one more newline.
  const std::string service = h.disk.Get(kService).value_or("");
  EXPECT_TRUE(service.starts_with("\n[Unit]\n")) << service;
  EXPECT_NE(service.find("\nExecStart=/usr/local/sbin/getmetrics\n"), std::string::npos) << service;
  EXPECT_TRUE(service.ends_with("WantedBy=multi-user.target\n\n")) << service;
  const std::string timer = h.disk.Get(kTimer).value_or("");
  EXPECT_NE(timer.find("\nOnCalendar=*-*-* *:*:00\n"), std::string::npos) << timer;
  EXPECT_TRUE(timer.ends_with("WantedBy=timers.target\n\n")) << timer;
  EXPECT_EQ(h.commands.Actions(),
            (Strings{"systemctl daemon-reload", "systemctl enable timer@getmetrics.timer",
                     "systemctl start timer@getmetrics.timer", "systemctl restart node-exporter.service"}));
}

TEST(NodeExporterSection, UnconfigureRestoresTheStartLineAndRemovesWhatConfigureAdded) {
  THost h;
  ASSERT_EQ(h.Run(Mode::Configure), std::nullopt);
  h.disk.Put(kCollector + "/extended.prom", "metric 1\n");
  const size_t before = h.disk.Changes().size();
  const size_t ran = h.commands.Commands().size();

  ASSERT_EQ(h.Run(Mode::Unconfigure), std::nullopt);
  // The environment line configure set stays; only the start line loses its options.
  EXPECT_EQ(h.disk.Get(kUnit), Unit(kOwnEnvironment, "ExecStart=/usr/bin/prometheus-node-exporter"));
  EXPECT_EQ(h.ChangesSince(before), (Strings{kUnit, kService, kTimer, kCollector}));
  for (const std::string& gone : {kService, kTimer, kCollector}) {
    EXPECT_EQ(h.disk.TypeOf(gone), platform::Kind::Absent) << gone;
  }
  // The timer was enabled and active: it is disabled and stopped before its files go.
  EXPECT_EQ(Strings(h.commands.Commands().begin() + ran, h.commands.Commands().end()),
            (Strings{"command -v node-exporter", "systemctl is-enabled timer@getmetrics.timer",
                     "systemctl disable timer@getmetrics.timer", "systemctl is-active timer@getmetrics.timer",
                     "systemctl stop timer@getmetrics.timer", "systemctl daemon-reload",
                     "systemctl restart node-exporter.service"}));
}

TEST(NodeExporterSection, UnconfigureOfANeverConfiguredHostOnlyRewritesTheStartLine) {
  THost h;
  h.TimerStates(false, false);
  ASSERT_EQ(h.Run(Mode::Unconfigure), std::nullopt);
  EXPECT_EQ(h.disk.Get(kUnit), Unit("EnvironmentFile=/etc/default/prometheus-node-exporter",
                                    "ExecStart=/usr/bin/prometheus-node-exporter"));
  EXPECT_EQ(h.disk.TypeOf(kCollector), platform::Kind::Absent);
  EXPECT_EQ(h.commands.Actions(), (Strings{"systemctl daemon-reload", "systemctl restart node-exporter.service"}));
}

struct TimerCase {
  const char* name;
  Mode mode;
  bool enabled;
  bool active;
  Strings timerCommands;  // every systemctl command for the timer, in order
};

class NodeExporterTimer : public ::testing::TestWithParam<TimerCase> {};

TEST_P(NodeExporterTimer, OnlyWhatTheStateNeedsIsRun) {
  const TimerCase& c = GetParam();
  THost h;
  h.TimerStates(c.enabled, c.active);
  ASSERT_EQ(h.Run(c.mode), std::nullopt);
  Strings timer;
  for (const std::string& command : h.commands.Commands()) {
    if (command.ends_with(" timer@getmetrics.timer")) timer.push_back(command.substr(std::string("systemctl ").size()));
  }
  EXPECT_EQ(timer, c.timerCommands);
  // The exporter itself is restarted last, whatever the timer's state.
  EXPECT_EQ(h.commands.Commands().back(), "systemctl restart node-exporter.service");
}

const std::string kT = " timer@getmetrics.timer";

INSTANTIATE_TEST_SUITE_P(
    Section, NodeExporterTimer,
    ::testing::Values(
        TimerCase{"ConfigureOff", Mode::Configure, false, false,
                  {"is-enabled" + kT, "enable" + kT, "is-active" + kT, "start" + kT}},
        TimerCase{"ConfigureEnabledStopped", Mode::Configure, true, false,
                  {"is-enabled" + kT, "is-active" + kT, "start" + kT}},
        TimerCase{"ConfigureDisabledRunning", Mode::Configure, false, true,
                  {"is-enabled" + kT, "enable" + kT, "is-active" + kT, "restart" + kT}},
        TimerCase{"ConfigureOn", Mode::Configure, true, true, {"is-enabled" + kT, "is-active" + kT, "restart" + kT}},
        TimerCase{"UnconfigureOff", Mode::Unconfigure, false, false, {"is-enabled" + kT, "is-active" + kT}},
        TimerCase{"UnconfigureEnabledStopped", Mode::Unconfigure, true, false,
                  {"is-enabled" + kT, "disable" + kT, "is-active" + kT}},
        TimerCase{"UnconfigureOn", Mode::Unconfigure, true, true,
                  {"is-enabled" + kT, "disable" + kT, "is-active" + kT, "stop" + kT}}),
    [](const ::testing::TestParamInfo<TimerCase>& info) { return std::string(info.param.name); });

TEST(NodeExporterSection, ExecutableFoundOrFallback) {
  struct Case {
    const char* name;
    std::function<void(platform::TRecordingCommands&)> lookup;
    std::string exe;
  };
  const Case cases[] = {
      {"found", [](auto&) {}, "/usr/bin/prometheus-node-exporter"},
      {"lookup fails", [](auto& c) { c.Fail("command -v node-exporter"); }, "/usr/local/bin/node-exporter"},
      // Only the output counts: a lookup that succeeds without a path takes the fallback too.
      {"empty output",
       [](auto& c) {
         c.On("command -v node-exporter", [](const std::string&) { return platform::TCommandResult{}; });
       },
       "/usr/local/bin/node-exporter"},
  };
  for (const Case& c : cases) {
    THost h;
    c.lookup(h.commands);
    ASSERT_EQ(h.Run(Mode::Configure), std::nullopt) << c.name;
    EXPECT_EQ(h.disk.Get(kUnit), Configured(c.exe)) << c.name;
    ASSERT_EQ(h.Run(Mode::Unconfigure), std::nullopt) << c.name;
    EXPECT_EQ(h.disk.Get(kUnit), Unit(kOwnEnvironment, "ExecStart=" + c.exe)) << c.name;
  }
}

// A second run over its own result changes no file, whatever the unit's last line ends with.
TEST(NodeExporterSection, SecondConfigureChangesNothing) {
  for (const std::string& packaged : {kPackaged, kPackaged.substr(0, kPackaged.size() - 1)}) {
    THost h;
    h.disk.Put(kUnit, packaged);
    ASSERT_EQ(h.Run(Mode::Configure), std::nullopt);
    const std::string once = h.disk.Get(kUnit).value_or("");
    EXPECT_EQ(once.back() == '\n', packaged.back() == '\n');
    const size_t before = h.disk.Changes().size();
    ASSERT_EQ(h.Run(Mode::Configure), std::nullopt);
    EXPECT_EQ(h.ChangesSince(before), Strings{});
    EXPECT_EQ(h.disk.Get(kUnit), once);
  }
}

struct FailureCase {
  const char* name;
  Mode mode;
  std::function<void(THost&)> breakHost;
  ExitCode code;
  std::string message;
  Strings changes;   // every path the run changed before the failure
  Strings commands;  // every command run before the failure
};

class NodeExporterFailures : public ::testing::TestWithParam<FailureCase> {};

TEST_P(NodeExporterFailures, EndTheSectionWithTheirCodeAndRunNothingAfter) {
  const FailureCase& c = GetParam();
  THost h;
  c.breakHost(h);
  const size_t before = h.disk.Changes().size();
  const TStatus status = h.Run(c.mode);
  ASSERT_TRUE(status.has_value());
  EXPECT_EQ(status->Code, c.code);
  EXPECT_EQ(status->Message, c.message);
  EXPECT_FALSE(status->Err.empty());
  EXPECT_EQ(h.ChangesSince(before), c.changes);
  EXPECT_EQ(h.commands.Commands(), c.commands);
}

const Strings kLookup = {"command -v node-exporter"};

INSTANTIATE_TEST_SUITE_P(
    Section, NodeExporterFailures,
    ::testing::Values(
        FailureCase{"UnitMissing", Mode::Configure, [](THost& h) { h.disk.RemoveAll(kUnit); }, ExitCode::ReadFile,
                    "read node-exporter.service file", {kCollector}, kLookup},
        FailureCase{"UnitUnreadable", Mode::Unconfigure, [](THost& h) { h.disk.Fail("read", kUnit); },
                    ExitCode::ReadFile, "read node-exporter.service file", {kCollector}, kLookup},
        FailureCase{"CollectorNotMade", Mode::Configure, [](THost& h) { h.disk.Fail("mkdir", kCollector); },
                    ExitCode::MakeDir, "make dir: /var/lib/node_exporter", {}, {}},
        // Unknown whether the directory is there: nothing is made over it.
        FailureCase{"CollectorNotSeen", Mode::Unconfigure, [](THost& h) { h.disk.Fail("stat", kCollector); },
                    ExitCode::MakeDir, "make dir: /var/lib/node_exporter", {}, {}},
        FailureCase{"UnitNotWritten", Mode::Configure, [](THost& h) { h.disk.Fail("write", kUnit); },
                    ExitCode::WriteFile, "making file: " + kUnit, {kCollector}, kLookup},
        FailureCase{"UnitNotWrittenOnUnconfigure", Mode::Unconfigure, [](THost& h) { h.disk.Fail("write", kUnit); },
                    ExitCode::WriteFile, "making file: " + kUnit, {kCollector}, kLookup},
        FailureCase{"ServiceNotWritten", Mode::Configure, [](THost& h) { h.disk.Fail("write", kService); },
                    ExitCode::WriteFile, "making file: " + kService, {kCollector, kUnit}, kLookup},
        FailureCase{"TimerNotWritten", Mode::Configure, [](THost& h) { h.disk.Fail("write", kTimer); },
                    ExitCode::WriteFile, "making file: " + kTimer, {kCollector, kUnit, kService}, kLookup}),
    [](const ::testing::TestParamInfo<FailureCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace nodeexporter
