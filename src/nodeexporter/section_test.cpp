#include "src/nodeexporter/section.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "src/gates.h"
#include "src/sections.h"
#include "testing/fake_host.h"
#include "testing/memory_disk.h"
#include "testing/recording_commands.h"
#include "src/exit_codes.h"
#include "testing/results.h"

namespace nodeexporter {
using platform::FailureText;
using platform::Ok;
namespace {

using Strings = std::vector<std::string>;
using platform::TFakeSystemd;

const std::string kUnit = "/lib/systemd/system/node-exporter.service";
const std::string kService = "/etc/systemd/system/getmetrics.service";
const std::string kTimer = "/etc/systemd/system/timer@.timer";
const std::string kCollector = "/var/lib/node_exporter";
const std::string kExporter = "node-exporter.service";
const std::string kTimerUnit = "timer@getmetrics.timer";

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
const std::string kOwnEnvironmentFile = "/etc/default/node-exporter";
const std::string kOwnEnvironment = "EnvironmentFile=" + kOwnEnvironmentFile;

std::string Configured(const std::string& exe) {
  return Unit(kOwnEnvironment,
              "ExecStart=" + exe + " --collector.textfile.directory=/var/lib/node_exporter --collector.systemd");
}

// The two looks at a unit's state that follow each start, restart or reload.
Strings Waited(const std::string& unit) {
  return Strings(2, "systemctl show -p ActiveState,SubState,Result,NRestarts " + unit);
}

Strings Concat(std::initializer_list<Strings> parts) {
  Strings all;
  for (const Strings& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

// A host with the packaged exporter enabled and running, and the timer's units unknown to
// systemd until the test sets their state.
struct THost : platform::TFakeHost {
  THost() {
    disk.Put(kUnit, kPackaged);
    disk.Put(kOwnEnvironmentFile, "ARGS=\n");
    disk.PutDir("/etc/systemd/system");
    disk.PutDir("/var/lib");
    commands.Install("node-exporter", "/usr/bin/prometheus-node-exporter");
    systemd.Add(kExporter, true, true);
    systemd.Add(kTimerUnit, false, false);
  }
  void TimerStates(bool enabled, bool active) { systemd.Add(kTimerUnit, enabled, active); }
  // As the runner runs the section.
  platform::TResult<> Run(Mode mode) { return RunSection({FindSection(kSectionName), mode, {}}, "", host); }
  // Paths changed since the given count of changes.
  Strings ChangesSince(size_t from) const { return Strings(disk.Changes().begin() + from, disk.Changes().end()); }
  Strings ActionsSince(size_t from) const {
    return Strings(commands.Actions().begin() + from, commands.Actions().end());
  }
};

TEST(NodeExporterSection, ConfigureRewritesTheUnitAndInstallsTheTimer) {
  THost h;
  h.TimerStates(false, false);
  ASSERT_TRUE(Ok(h.Run(Mode::Configure)));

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
  EXPECT_TRUE(h.systemd.Enabled(kTimerUnit));
  EXPECT_EQ(h.systemd.ActiveState(kTimerUnit), "active");
  EXPECT_EQ(h.systemd.ActiveState(kExporter), "active");
}

TEST(NodeExporterSection, UnconfigureRestoresTheStartLineAndRemovesWhatConfigureAdded) {
  THost h;
  ASSERT_TRUE(Ok(h.Run(Mode::Configure)));
  h.disk.Put(kCollector + "/extended.prom", "metric 1\n");
  const size_t before = h.disk.Changes().size();
  const size_t ran = h.commands.Commands().size();

  ASSERT_TRUE(Ok(h.Run(Mode::Unconfigure)));
  // The environment line configure set stays; only the start line loses its options.
  EXPECT_EQ(h.disk.Get(kUnit), Unit(kOwnEnvironment, "ExecStart=/usr/bin/prometheus-node-exporter"));
  EXPECT_EQ(h.ChangesSince(before), (Strings{kUnit, kService, kTimer, kCollector}));
  for (const std::string& gone : {kService, kTimer, kCollector}) {
    EXPECT_EQ(h.disk.TypeOf(gone), platform::Kind::Absent) << gone;
  }
  // The timer was enabled and active: it is disabled and stopped before its files go.
  EXPECT_EQ(Strings(h.commands.Commands().begin() + ran, h.commands.Commands().end()),
            Concat({{"systemctl is-enabled timer@getmetrics.timer",
                     "systemctl disable timer@getmetrics.timer", "systemctl is-active timer@getmetrics.timer",
                     "systemctl stop timer@getmetrics.timer", "systemctl daemon-reload",
                     "systemctl is-active node-exporter.service", "systemctl restart node-exporter.service"},
                    Waited(kExporter), {"systemctl show -p ExecStart node-exporter.service"}}));
  EXPECT_FALSE(h.systemd.Enabled(kTimerUnit));
  EXPECT_EQ(h.systemd.ActiveState(kTimerUnit), "inactive");
}

TEST(NodeExporterSection, UnconfigureOfANeverConfiguredHostOnlyRewritesTheStartLine) {
  THost h;
  h.TimerStates(false, false);
  ASSERT_TRUE(Ok(h.Run(Mode::Unconfigure)));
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



const std::string kT = " " + kTimerUnit;

class NodeExporterTimer : public ::testing::TestWithParam<TimerCase> {};

TEST_P(NodeExporterTimer, OnlyWhatTheStateNeedsIsRun) {
  const TimerCase& c = GetParam();
  THost h;
  h.TimerStates(c.enabled, c.active);
  ASSERT_TRUE(Ok(h.Run(c.mode)));
  Strings timer;
  for (const std::string& command : h.commands.Commands()) {
    if (command.ends_with(kT)) timer.push_back(command.substr(std::string("systemctl ").size()));
  }
  EXPECT_EQ(timer, c.timerCommands);
  EXPECT_EQ(h.systemd.Enabled(kTimerUnit), c.mode == Mode::Configure);
  EXPECT_EQ(h.systemd.ActiveState(kTimerUnit), c.mode == Mode::Configure ? "active" : "inactive");
  // The exporter itself, whose start line changed, is restarted last, whatever the timer's state.
  EXPECT_EQ(h.commands.Actions().back(), "systemctl restart node-exporter.service");
}

// Each start or restart is followed by two looks at the unit's state.
const std::string kW = "show -p ActiveState,SubState,Result,NRestarts" + kT;

INSTANTIATE_TEST_SUITE_P(
    Section, NodeExporterTimer,
    ::testing::Values(
        TimerCase{"ConfigureOff", Mode::Configure, false, false,
                  {"is-enabled" + kT, "enable" + kT, "is-active" + kT, "start" + kT, kW, kW}},
        TimerCase{"ConfigureEnabledStopped", Mode::Configure, true, false,
                  {"is-enabled" + kT, "is-active" + kT, "start" + kT, kW, kW}},
        // The timer's files are new: a running timer is restarted to take them.
        TimerCase{"ConfigureDisabledRunning", Mode::Configure, false, true,
                  {"is-enabled" + kT, "enable" + kT, "is-active" + kT, "restart" + kT, kW, kW}},
        TimerCase{"ConfigureOn", Mode::Configure, true, true,
                  {"is-enabled" + kT, "is-active" + kT, "restart" + kT, kW, kW}},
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
      {"not installed", [](auto& c) { c.Uninstall("node-exporter"); }, "/usr/local/bin/node-exporter"},
      // The program as PATH finds it, wherever that is.
      {"elsewhere in PATH", [](auto& c) { c.Install("node-exporter", "/opt/exporter/bin/node-exporter"); },
       "/opt/exporter/bin/node-exporter"},
  };
  for (const Case& c : cases) {
    THost h;
    c.lookup(h.commands);
    ASSERT_TRUE(Ok(h.Run(Mode::Configure))) << c.name;
    EXPECT_EQ(h.disk.Get(kUnit), Configured(c.exe)) << c.name;
    ASSERT_TRUE(Ok(h.Run(Mode::Unconfigure))) << c.name;
    EXPECT_EQ(h.disk.Get(kUnit), Unit(kOwnEnvironment, "ExecStart=" + c.exe)) << c.name;
  }
}

// A second run over its own result changes no file, whatever the unit's last line ends with,
// and so reloads and restarts nothing; a unit that is not running is only started.
TEST(NodeExporterSection, SecondRunChangesAndRestartsNothing) {
  for (const std::string& packaged : {kPackaged, kPackaged.substr(0, kPackaged.size() - 1)}) {
    THost h;
    h.disk.Put(kUnit, packaged);
    ASSERT_TRUE(Ok(h.Run(Mode::Configure)));
    const std::string once = h.disk.Get(kUnit).value_or("");
    EXPECT_EQ(once.back() == '\n', packaged.back() == '\n');
    size_t before = h.disk.Changes().size();
    size_t ran = h.commands.Actions().size();
    ASSERT_TRUE(Ok(h.Run(Mode::Configure)));
    EXPECT_EQ(h.ChangesSince(before), Strings{});
    EXPECT_EQ(h.disk.Get(kUnit), once);
    EXPECT_EQ(h.ActionsSince(ran), Strings{});

    h.systemd.Add(kExporter, true, false);
    h.systemd.Add(kTimerUnit, true, false);
    ran = h.commands.Actions().size();
    ASSERT_TRUE(Ok(h.Run(Mode::Configure)));
    EXPECT_EQ(h.ActionsSince(ran), (Strings{"systemctl start timer@getmetrics.timer",
                                            "systemctl start node-exporter.service"}));

    // Unconfigure twice: the second finds every unit file as the first left it.
    ASSERT_TRUE(Ok(h.Run(Mode::Unconfigure)));
    ran = h.commands.Actions().size();
    ASSERT_TRUE(Ok(h.Run(Mode::Unconfigure)));
    EXPECT_EQ(h.ActionsSince(ran), Strings{});
  }
}

// Either package's unit: the first installed of node-exporter.service and Debian's
// prometheus-node-exporter.service, whose program is looked up under its own name.
TEST(NodeExporterSection, TheUnitIsTheOneInstalled) {
  const std::string kDebian = "/lib/systemd/system/prometheus-node-exporter.service";
  struct Case {
    const char* name;
    Strings installed;
    std::string unit;
  };
  const Case cases[] = {
      {"ours", {kUnit}, "node-exporter.service"},
      {"Debian's", {kDebian}, "prometheus-node-exporter.service"},
      {"both", {kDebian, kUnit}, "node-exporter.service"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    THost h;
    EXPECT_TRUE(Ok(h.disk.RemoveAll(kUnit)));
    for (const std::string& path : c.installed) h.disk.Put(path, kPackaged);
    h.systemd.Add(c.unit, true, true);
    h.commands.Install("prometheus-node-exporter", "/usr/bin/prometheus-node-exporter");
    const std::string path = "/lib/systemd/system/" + c.unit;
    ASSERT_TRUE(Ok(h.Run(Mode::Configure)));
    EXPECT_EQ(h.commands.Lookups().front(), c.unit.substr(0, c.unit.size() - 8));
    EXPECT_EQ(h.disk.Get(path), Configured("/usr/bin/prometheus-node-exporter"));
    for (const std::string& other : c.installed) {
      if (other != path) {
        EXPECT_EQ(h.disk.Get(other), kPackaged);
      }
    }
    EXPECT_EQ(h.commands.Actions().back(), "systemctl restart " + c.unit);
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
  const platform::TResult<> status = h.Run(c.mode);
  ASSERT_FALSE(status);
  EXPECT_EQ(ExitCodeOf(status.error().Kind), c.code);
  EXPECT_EQ(status.error().Message(), c.message);
  EXPECT_FALSE(status.error().Why.empty());
  EXPECT_EQ(h.ChangesSince(before), c.changes);
  EXPECT_EQ(h.commands.Commands(), c.commands);
  if (c.mode == Mode::Configure) {
    EXPECT_EQ(h.disk.Get(kUnit).value_or(kPackaged), kPackaged);
    for (const std::string& made : {kCollector, kService, kTimer}) EXPECT_EQ(h.disk.TypeOf(made), platform::Kind::Absent) << made;
  }
}


INSTANTIATE_TEST_SUITE_P(
    Section, NodeExporterFailures,
    ::testing::Values(
        // The directory made for an exporter that is not there goes again.
        FailureCase{"NoUnitInstalled", Mode::Configure, [](THost& h) { EXPECT_TRUE(Ok(h.disk.RemoveAll(kUnit))); }, ExitCode::Command,
                    "no unit installed: node-exporter.service, prometheus-node-exporter.service", {kCollector, kCollector}, {}},
        FailureCase{"UnitUnreadable", Mode::Unconfigure, [](THost& h) { h.disk.Fail("read", kUnit); },
                    ExitCode::ReadFile, "read node-exporter.service file", {kCollector, kCollector}, {}},
        FailureCase{"CollectorNotMade", Mode::Configure, [](THost& h) { h.disk.Fail("mkdir", kCollector); },
                    ExitCode::MakeDir, "make dir: /var/lib/node_exporter", {}, {}},
        // Unknown whether the directory is there: nothing is made over it.
        FailureCase{"CollectorNotSeen", Mode::Unconfigure, [](THost& h) { h.disk.Fail("stat", kCollector); },
                    ExitCode::MakeDir, "make dir: /var/lib/node_exporter", {}, {}},
        // A configure that fails takes back every change it made, the last first.
        FailureCase{"UnitNotWritten", Mode::Configure, [](THost& h) { h.disk.Fail("write", kUnit); },
                    ExitCode::WriteFile, "making file: " + kUnit, {kCollector, kCollector}, {}},
        FailureCase{"UnitNotWrittenOnUnconfigure", Mode::Unconfigure, [](THost& h) { h.disk.Fail("write", kUnit); },
                    ExitCode::WriteFile, "making file: " + kUnit, {kCollector}, {}},
        FailureCase{"ServiceNotWritten", Mode::Configure, [](THost& h) { h.disk.Fail("write", kService); },
                    ExitCode::WriteFile, "making file: " + kService, {kCollector, kUnit, kUnit, kCollector}, {}},
        FailureCase{"TimerNotWritten", Mode::Configure, [](THost& h) { h.disk.Fail("write", kTimer); },
                    ExitCode::WriteFile, "making file: " + kTimer,
                    {kCollector, kUnit, kService, kService, kUnit, kCollector}, {}}),
    [](const ::testing::TestParamInfo<FailureCase>& info) { return std::string(info.param.name); });

struct ActionFailureCase {
  const char* name;
  Mode mode;
  std::string verb, unit;  // the action that fails
  Strings actions;         // every action run, the failed one and those of the rollback included
  bool putBack;            // the exporter's previous unit went back (and configure's new files went)
  Strings takenBack = {};  // the actions on the timer that were taken back, last first
};

const std::string kMadeRemoved = "what the run made was removed: " + kCollector + ", " + kService + ", " + kTimer;

class NodeExporterActionFailures : public ::testing::TestWithParam<ActionFailureCase> {};

// A failed systemctl action ends the section with exit 21 naming it. A failed configure takes
// back all it did; a failed unconfigure puts the exporter's previous unit back where it could
// not bring the exporter up on the rewritten one.
TEST_P(NodeExporterActionFailures, EndTheSectionNamingTheAction) {
  const ActionFailureCase& c = GetParam();
  THost h;
  if (c.mode == Mode::Unconfigure) h.TimerStates(true, true);
  h.systemd.FailAction(c.verb, c.unit);
  const platform::TResult<> status = h.Run(c.mode);
  ASSERT_FALSE(status);
  EXPECT_EQ(ExitCodeOf(status.error().Kind), ExitCode::Command);
  EXPECT_EQ(status.error().Message(), "exec: systemctl " + c.verb + (c.unit.empty() ? "" : " " + c.unit));
  EXPECT_EQ(status.error().Why, "exit status 1");
  EXPECT_EQ(h.commands.Actions(), c.actions);
  Strings details;
  for (const std::string& action : c.takenBack) details.push_back("taken back: systemctl " + action);
  if (c.putBack) details.push_back("the previous unit was put back: " + kUnit);
  if (c.putBack && c.mode == Mode::Configure) details.push_back(kMadeRemoved);
  EXPECT_EQ(status.error().Details, details);
  if (c.putBack) {
    EXPECT_EQ(h.disk.Get(kUnit), kPackaged);
  } else {
    EXPECT_NE(h.disk.Get(kUnit), kPackaged);
  }
  // A failed configure leaves the timer as it found it: not enabled, not running, no files.
  if (c.mode == Mode::Configure) {
    EXPECT_FALSE(h.systemd.Enabled(kTimerUnit));
    EXPECT_NE(h.systemd.ActiveState(kTimerUnit), "active");
    for (const std::string& made : {kCollector, kService, kTimer}) EXPECT_EQ(h.disk.TypeOf(made), platform::Kind::Absent) << made;
  }
}

const std::string kReload = "systemctl daemon-reload";
const std::string kRestartExporter = "systemctl restart node-exporter.service";

INSTANTIATE_TEST_SUITE_P(
    Section, NodeExporterActionFailures,
    ::testing::Values(
        ActionFailureCase{"DaemonReload", Mode::Configure, "daemon-reload", "", {kReload, kReload}, true},
        ActionFailureCase{"TimerEnable", Mode::Configure, "enable", kTimerUnit,
                          {kReload, "systemctl enable" + kT, kReload}, true},
        ActionFailureCase{"TimerStart", Mode::Configure, "start", kTimerUnit,
                          {kReload, "systemctl enable" + kT, "systemctl start" + kT, "systemctl stop" + kT,
                           "systemctl disable" + kT, kReload},
                          true, {"stop" + kT, "disable" + kT}},
        // The timer is taken back while its files are there; then the files go, and the
        // exporter runs its previous unit.
        ActionFailureCase{"ExporterRestart", Mode::Configure, "restart", kExporter,
                          {kReload, "systemctl enable" + kT, "systemctl start" + kT, kRestartExporter,
                           "systemctl stop" + kT, "systemctl disable" + kT, kReload, kRestartExporter},
                          true, {"stop" + kT, "disable" + kT}},
        ActionFailureCase{"TimerDisable", Mode::Unconfigure, "disable", kTimerUnit, {"systemctl disable" + kT},
                          false},
        ActionFailureCase{"TimerStop", Mode::Unconfigure, "stop", kTimerUnit,
                          {"systemctl disable" + kT, "systemctl stop" + kT}, false},
        ActionFailureCase{"DaemonReloadOnUnconfigure", Mode::Unconfigure, "daemon-reload", "",
                          {"systemctl disable" + kT, "systemctl stop" + kT, kReload}, false},
        ActionFailureCase{"ExporterRestartOnUnconfigure", Mode::Unconfigure, "restart", kExporter,
                          {"systemctl disable" + kT, "systemctl stop" + kT, kReload, kRestartExporter, kReload,
                           kRestartExporter},
                          true}),
    [](const ::testing::TestParamInfo<ActionFailureCase>& info) { return std::string(info.param.name); });

// An exporter that does not come up on its rewritten unit gets the unit it ran on back, and
// systemd reloads and restarts it on that; the timer is stopped and disabled again, and the
// files the run made go.
TEST(NodeExporterSection, AnExporterThatDoesNotComeUpGetsItsPreviousUnitBack) {
  struct Case {
    const char* name;
    TFakeSystemd::Breakage how;
    bool booted;  // systemd runs: the failure carries the unit's journal lines
    std::string state;
  };
  const Case cases[] = {
      {"fails", TFakeSystemd::Breakage::Fails, false, "ActiveState=failed SubState=failed Result=exit-code"},
      {"keeps restarting", TFakeSystemd::Breakage::Restarts, true,
       "ActiveState=active SubState=running Result=success (restarting)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    THost h;
    // Only the rewritten start line keeps the exporter from running.
    h.systemd.Break(kExporter, c.how, [&h] { return h.disk.Get(kUnit) != kPackaged; });
    h.systemd.Journal(kExporter, {"node-exporter[7]: unknown flag --collector.systemd"});
    if (c.booted) h.disk.PutDir("/run/systemd/system");
    const platform::TResult<> status = h.Run(Mode::Configure);
    ASSERT_FALSE(status);
    EXPECT_EQ(ExitCodeOf(status.error().Kind), ExitCode::Command);
    EXPECT_EQ(status.error().Message(), "node-exporter.service did not come up (systemctl restart)");
    EXPECT_EQ(status.error().Why, c.state);
    Strings details = {"taken back: systemctl stop" + kT, "taken back: systemctl disable" + kT,
                       "the previous unit was put back: " + kUnit, kMadeRemoved};
    if (c.booted) details.insert(details.begin(), "node-exporter[7]: unknown flag --collector.systemd");
    EXPECT_EQ(status.error().Details, details);
    EXPECT_EQ(h.disk.Get(kUnit), kPackaged);
    for (const std::string& made : {kCollector, kService, kTimer}) EXPECT_EQ(h.disk.TypeOf(made), platform::Kind::Absent) << made;
    // The exporter runs its previous unit again; the timer this run enabled and started is not
    // left running beside it.
    EXPECT_EQ(h.commands.Actions(), (Strings{kReload, "systemctl enable" + kT, "systemctl start" + kT,
                                             kRestartExporter, "systemctl stop" + kT, "systemctl disable" + kT,
                                             kReload, kRestartExporter}));
    EXPECT_EQ(h.systemd.ActiveState(kExporter), "active");
    EXPECT_FALSE(h.systemd.Enabled(kTimerUnit));
    EXPECT_EQ(h.systemd.ActiveState(kTimerUnit), "inactive");
  }
}

// An exporter whose unit this run did not change has nothing to go back to: it is only
// started, and its failure is reported as it stands.
TEST(NodeExporterSection, AnUnchangedExporterThatDoesNotComeUpIsOnlyReported) {
  THost h;
  ASSERT_TRUE(Ok(h.Run(Mode::Configure)));
  const std::string configured = h.disk.Get(kUnit).value_or("");
  h.systemd.Add(kExporter, true, false);
  h.systemd.Break(kExporter, TFakeSystemd::Breakage::Fails);
  const size_t ran = h.commands.Actions().size();
  const platform::TResult<> status = h.Run(Mode::Configure);
  ASSERT_FALSE(status);
  EXPECT_EQ(status.error().Message(), "node-exporter.service did not come up (systemctl start)");
  EXPECT_EQ(status.error().Details, Strings{});
  EXPECT_EQ(h.disk.Get(kUnit), configured);
  EXPECT_EQ(h.ActionsSince(ran), Strings{"systemctl start node-exporter.service"});
}

// The unit cannot be written back: the failure says so, with the write's error.
TEST(NodeExporterSection, AUnitThatCannotBePutBackIsReported) {
  THost h;
  h.systemd.Break(kExporter, TFakeSystemd::Breakage::Fails, [&h] {
    h.disk.Fail("write", kUnit);  // the disk turns read-only once the unit is rewritten
    return true;
  });
  const platform::TResult<> status = h.Run(Mode::Configure);
  ASSERT_FALSE(status);
  EXPECT_EQ(status.error().Details, (Strings{"taken back: systemctl stop" + kT, "taken back: systemctl disable" + kT,
                                             "the previous unit could not be put back: write " + kUnit + ": Permission denied"}));
  EXPECT_EQ(h.disk.Get(kUnit), Configured("/usr/bin/prometheus-node-exporter"));
}

}  // namespace
}  // namespace nodeexporter

namespace nodeexporter {
namespace {

// Without this distribution's environment file (a plain Debian host) the unit keeps naming one
// that exists, or an optional one: systemd refuses to start a unit whose environment file is
// missing.
TEST(NodeExporterSection, WithoutOurEnvironmentFileTheUnitNamesOneThatExists) {
  struct Case {
    std::string before, after;
  };
  const Case cases[] = {
      {"EnvironmentFile=/etc/default/prometheus-node-exporter", "EnvironmentFile=/etc/default/prometheus-node-exporter"},
      {"EnvironmentFile=-/etc/default/prometheus-node-exporter",
       "EnvironmentFile=-/etc/default/prometheus-node-exporter"},
      // An earlier run pointed the unit at the missing file: it is made optional.
      {kOwnEnvironment, "EnvironmentFile=-/etc/default/node-exporter"},
      {"EnvironmentFile = /etc/default/node-exporter ", "EnvironmentFile=-/etc/default/node-exporter"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.before);
    THost h;
    EXPECT_TRUE(Ok(h.disk.RemoveAll(kOwnEnvironmentFile)));
    h.disk.Put(kUnit, Unit(c.before, "ExecStart=/usr/bin/prometheus-node-exporter $ARGS"));
    ASSERT_TRUE(Ok(h.Run(Mode::Configure)));
    EXPECT_EQ(h.disk.Get(kUnit),
              Unit(c.after, "ExecStart=/usr/bin/prometheus-node-exporter "
                            "--collector.textfile.directory=/var/lib/node_exporter --collector.systemd"));
  }
}

// A unit file elsewhere or a drop-in with its own start line wins over the rewritten unit: the
// run names it and fails, rather than saying "restarted" over an exporter on its old arguments.
TEST(NodeExporterSection, AStartLineOverriddenElsewhereIsNamedAndFailsTheRun) {
  const std::string dropIn = "/etc/systemd/system/node-exporter.service.d/override.conf";
  const std::string copy = "/etc/systemd/system/node-exporter.service";
  const std::string runDropIn = "/run/systemd/system/node-exporter.service.d/50-limits.conf";
  struct Case {
    const char* name;
    Mode mode;
    std::function<void(THost&)> setUp;
    std::string overriddenBy;  // "" for no failure
    std::string err;
  };
  const std::string old = "ExecStart=/usr/bin/prometheus-node-exporter --web.listen-address=:9101";
  const Case cases[] = {
      {"drop-in", Mode::Configure, [&](THost& h) { h.disk.Put(dropIn, "[Service]\nExecStart=\n" + old + "\n"); },
       dropIn, old},
      {"drop-in on unconfigure", Mode::Unconfigure,
       [&](THost& h) { h.disk.Put(dropIn, "[Service]\nExecStart=\n" + old + "\n"); }, dropIn, old},
      // Without the empty line the drop-in adds a second command, which systemd runs too.
      {"drop-in adding a command", Mode::Configure, [&](THost& h) { h.disk.Put(dropIn, "[Service]\n" + old + "\n"); },
       dropIn,
       "ExecStart=/usr/bin/prometheus-node-exporter --collector.textfile.directory=/var/lib/node_exporter "
       "--collector.systemd; /usr/bin/prometheus-node-exporter --web.listen-address=:9101"},
      {"full copy", Mode::Configure, [&](THost& h) { h.disk.Put(copy, kPackaged); }, copy,
       "ExecStart=/usr/bin/prometheus-node-exporter $ARGS"},
      {"drop-in without a start line", Mode::Configure,
       [&](THost& h) { h.disk.Put(runDropIn, "[Service]\nLimitNOFILE=4096\n"); }, "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    THost h;
    h.TimerStates(true, true);
    c.setUp(h);
    const platform::TResult<> status = h.Run(c.mode);
    if (c.overriddenBy.empty()) {
      EXPECT_TRUE(Ok(status));
      continue;
    }
    ASSERT_FALSE(status);
    EXPECT_EQ(ExitCodeOf(status.error().Kind), ExitCode::Command);
    EXPECT_EQ(status.error().Message(), "node-exporter.service runs another start line than the one written: " + c.overriddenBy);
    EXPECT_EQ(status.error().Why, c.err);
    // The unit goes back and the exporter runs on as it did.
    EXPECT_EQ(h.disk.Get(kUnit), kPackaged);
    EXPECT_EQ(h.systemd.ActiveState(kExporter), "active");
  }
}

}  // namespace
}  // namespace nodeexporter
