#include "src/prometheus/section.h"

#include <gtest/gtest.h>
#include <re2/re2.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "src/exit_codes.h"
#include "src/gates.h"
#include "src/prometheus/alert_rules_text.h"
#include "src/prometheus/config_text.h"
#include "src/prometheus/default_config.h"
#include "src/prometheus/nodes_job.h"
#include "src/prometheus/option_checks.h"
#include "src/prometheus/probe_text.h"
#include "src/prometheus/targets_text.h"
#include "src/sections.h"
#include "testing/fake_host.h"
#include "testing/fake_probe.h"
#include "testing/memory_disk.h"
#include "testing/recording_commands.h"
#include "testing/results.h"
#include "utils/catalog.h"

namespace prometheus {
using platform::FailureText;
using platform::Ok;
namespace {

using Strings = std::vector<std::string>;
using platform::TCommand;
using platform::TFakeSystemd;
using platform::TOutcome;

const std::string kConfig = "/etc/prometheus/prometheus.yml";
const std::string kBlack = "/etc/prometheus/black.list";
const std::string kTargets = "/etc/prometheus/tavi-monitoring.targets.yml";
const std::string kSecret = "/etc/prometheus/tavi-monitoring.remote-write.secret";

const std::string kRules = "/etc/prometheus/tavi-monitoring.rules.yml";
const std::string kRuleItem = "  - \"" + kRules + "\"\n";
const std::string kNodesJob = NodesJobEntry(std::nullopt) + "\n";

// An administrator's configuration as an earlier run left it: the tool's job of the discovery
// file, and its alert rules listed.
const std::string kHead =
    "global:\n"
    "  scrape_interval: 15s\n"
    "\n"
    "rule_files:\n" + kRuleItem +
    "\n"
    "scrape_configs:\n"
    "  - job_name: \"prometheus\"\n"
    "    static_configs:\n"
    "      - targets: [\"localhost:9090\"]\n";
const std::string kOwnConfig = kHead + kNodesJob;

std::string Group(const std::string& name, const std::string& target) { return GroupEntry(name, target) + "\n"; }
std::string Job(const std::string& name, const std::string& target) {
  return "\n  - job_name: \"" + name + "\"\n    static_configs:\n      - targets: [\"" + target + "\"]\n";
}
// One node scraped already, in the discovery file.
const std::string kOwnTargets = Group("node_5", "10.0.0.5:9100");

// The one probe of a run, its list file named LIST.
const std::string kProbe = platform::Words(curl::Probe("LIST"));

// The programs configure looks up before anything else runs.
const Strings kLookups = {"nmap", "curl"};

// The commands of putting a changed configuration in place on a running server that can
// reload: promtool checks the new text beside the old one, the server's start line tells where
// it listens, the reload, and one look that the unit is still active (a reload the server's
// metrics confirm needs no settle time). Its metrics are asked before anything changes and
// again after the reload.
const std::string kMetrics = "http://127.0.0.1:9090/metrics";
const std::string kCheck = "promtool check config BESIDE";
const std::string kStartLine = "systemctl show -p LoadState,FragmentPath,DropInPaths,EnvironmentFiles,ExecStart prometheus";
const std::string kIsActive = "systemctl is-active prometheus";
const std::string kCanReload = "systemctl show -p CanReload prometheus";
const std::string kLook = "systemctl show -p ActiveState,SubState,Result,NRestarts prometheus";
const std::string kReload = "systemctl reload prometheus";
const std::string kRestart = "systemctl restart prometheus";
const Strings kApplied = {kCheck, kStartLine, kIsActive, kCanReload, kReload, kLook};
// The discovery file alone: checked with the configuration, and read by the server without a reload.
const Strings kFileApplied = {kCheck, kStartLine, kIsActive};

// A grepable nmap report naming each host up, as nmap writes it with -oG.
std::string Report(const Strings& up) {
  std::string text = "# Nmap 7.93 scan initiated as: nmap --open -oG x -p 9100\n";
  for (const std::string& host : up) {
    text += "Host: " + host + " ()\tStatus: Up\n";
    text += "Host: " + host + " ()\tPorts: 9100/open/tcp//jetdirect///\n";
  }
  return text + "# Nmap done -- 256 IP addresses (" + std::to_string(up.size()) + " hosts up) scanned\n";
}

// What a Prometheus server does with a reload: takes the new configuration, refuses it (and
// keeps the one it has), or has not got to it at all.
enum class Reload { Taken, Refused, Ignored };
// What it does with a new discovery file: reads it, does not get to it, or cannot read it; or
// has not got to it while its mtime metric, in whole seconds, shows the old file's of the same second.
enum class FileRead { Taken, Ignored, Broken, SameSecond };
// What the central store does with the samples of the tool's queue.
enum class Store { Takes, Refuses, Silent };

// A Prometheus host, its server enabled, running and able to reload, whose scans find the
// hosts listed per target; nmap's report is written where the command line says, as nmap
// itself would. promtool checks the file it is given; the server's metrics tell its last load,
// its reading of the discovery file and what its queue to a store handed over.
struct THost : platform::TFakeHost {
  THost() {
    disk.Put(kConfig, kOwnConfig, 0640);
    disk.Put(kTargets, kOwnTargets, 0644);
    disk.Put(kRules, AlertRulesText(T, false), 0644);
    for (const char* program : {"nmap", "curl", "promtool"}) commands.Install(program);
    commands.On("nmap", [this](const TCommand& command) {
      const Strings& a = command.Argv;
      if (a.size() < 7 || a[1] != "--open" || a[2] != "-oG" || a[5] != "-p" || a[6] != "9100") {
        return TOutcome{"", "unexpected nmap"};
      }
      report = a[3];
      if (scanFails) return TOutcome{"", "exit status 1"};
      disk.Put(report, Report(found[a[4]]));
      return TOutcome{};
    });
    systemd.Add("prometheus", true, true);
    systemd.Reloadable("prometheus");
    commands.On("promtool check config", [this](const TCommand& command) {
      const std::string& file = command.Argv.at(3);
      checked = disk.Get(file).value_or("(none)");
      // promtool reads the discovery file the text names, as the check of the configuration does.
      static const RE2 staged(R"re((/etc/prometheus/\.tavi-monitoring/[^"]+))re");
      std::string targets;
      checkedTargets = RE2::PartialMatch(checked, staged, &targets) ? disk.Get(targets).value_or("(none)") : "";
      if (!promtoolRefuses) return TOutcome{"Checking " + file + "\n  SUCCESS: valid"};
      return TOutcome{"Checking " + file + "\n  FAILED: parsing YAML file " + file +
                          ": yaml: line 4: did not find expected key",
                      "exit status 1"};
    });
    http.On(kMetrics, [this]() -> platform::TResult<platform::THttpResponse> {
      // A server that is down has no metrics either.
      if (!metricsReadable || systemd.ActiveState("prometheus") != "active") {
        return platform::Fail(platform::ErrorKind::Command, kMetrics + ": Failed to connect: Connection refused");
      }
      return platform::THttpResponse{200, Metrics()};
    });
  }

  // The server's metrics as it has taken what the run did so far.
  std::string Metrics() {
    const auto reloads = std::count(commands.Actions().begin(), commands.Actions().end(), kReload);
    const bool successful = reloads == 0 || reload != Reload::Refused;
    std::string page = "# TYPE prometheus_config_last_reload_success_timestamp_seconds gauge\n";
    page += "prometheus_config_last_reload_success_timestamp_seconds " +
            Number(1700000000.0 + (reload == Reload::Taken ? 5.0 * reloads : 0)) + "\n";
    page += std::string("prometheus_config_last_reload_successful ") + (successful ? "1" : "0") + "\n";
    // The file's reads: one for each time the file changed, where the server reads it.
    const auto writes = std::count(disk.Changes().begin(), disk.Changes().end(), kTargets);
    const auto st = disk.Stat(kTargets);
    if (fileKnown && st && st->Type == platform::Kind::File) {
      const bool read = fileRead == FileRead::Taken;
      const bool sameMtime = read || fileRead == FileRead::SameSecond;
      page += "prometheus_sd_file_mtime_seconds{filename=\"" + kTargets + "\"} " +
              Number(sameMtime ? static_cast<double>(st->Mtime) : 1.0) + "\n";
      page += "prometheus_sd_file_scan_duration_seconds_count " + std::to_string(read ? 1 + writes : 1) + "\n";
      page += "prometheus_sd_file_read_errors_total " + std::to_string(fileRead == FileRead::Broken ? writes : 0) + "\n";
    }
    if (reloads > 0 && store != Store::Silent) {
      const std::string queue = "{remote_name=\"tavi-monitoring\",url=\"http://vm:8428/api/v1/write\"}";
      page += "prometheus_remote_storage_queue_highest_sent_timestamp_seconds" + queue + " " +
              Number(1700000000.0 + 5.0 * reloads + 1) + "\n";
      page += "prometheus_remote_storage_samples_failed_total" + queue + (store == Store::Refuses ? " 500\n" : " 0\n");
    }
    return page;
  }
  static std::string Number(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.9e", value);
    return text;
  }

  // As the runner runs the section: the programs configure needs are looked up first.
  platform::TResult<> Run(Mode mode) { return RunSection({FindSection(kSectionName), mode, settings}, "", host); }
  std::string Scan(const std::string& target) const { return "nmap --open -oG REPORT " + target + " -p 9100"; }
  // Every command so far: the file checked beside the configuration named BESIDE, the probe's
  // list LIST, the scan's report REPORT.
  Strings Ran() const {
    static const RE2 beside(R"(/etc/prometheus/\.prometheus\.yml\.[0-9]+\.tmp)");
    static const RE2 list(R"(--config /tmp/tmp\.[0-9]+)");
    static const RE2 scanned(R"(-oG /tmp/tmp\.[0-9]+)");
    Strings all = commands.Commands();
    for (std::string& command : all) {
      RE2::GlobalReplace(&command, beside, "BESIDE");
      RE2::GlobalReplace(&command, list, "--config LIST");
      RE2::GlobalReplace(&command, scanned, "-oG REPORT");
    }
    return all;
  }
  // How often the server's metrics were asked.
  long MetricsLooks() const { return std::count(http.Asked().begin(), http.Asked().end(), kMetrics); }
  // What the run changed on the host, its temporaries below /tmp aside.
  Strings Changed() const {
    Strings changed;
    for (const std::string& path : disk.Changes()) {
      const bool temporary = path.starts_with("/tmp/") || (path.starts_with("/etc/prometheus/.") && path.ends_with(".tmp"));
      if (!temporary && std::find(changed.begin(), changed.end(), path) == changed.end()) {
        changed.push_back(path);
      }
    }
    return changed;
  }
  // The configuration's directory holds only what it held: no file made beside stays.
  Strings ConfigDir() { return disk.List("/etc/prometheus").value_or(Strings{}); }

  TFakeProbe probe{commands, disk};
  TSettings settings{.Scan = {.Targets = {"10.0.0.0/24"}}};
  std::map<std::string, Strings> found;
  bool scanFails = false;
  std::string report;  // the report file of the last scan
  bool promtoolRefuses = false;
  std::string checked;         // the text promtool was given last
  std::string checkedTargets;  // the discovery file that text named
  bool metricsReadable = true;
  bool fileKnown = true;  // the configuration the server runs reads the discovery file
  Reload reload = Reload::Taken;
  FileRead fileRead = FileRead::Taken;
  Store store = Store::Takes;
};

Strings Concat(std::initializer_list<Strings> parts) {
  Strings all;
  for (const Strings& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

// The hosts go into the discovery file, which the server reads by itself: no reload, the
// configuration as it was, and the reading confirmed by the server's metrics.
TEST(PrometheusSection, ConfigureAddsAGroupForEachNewAnsweringHostWithoutAReload) {
  THost h;
  h.disk.Put(kBlack, "# not ours\n10.0.0.8\n10.0.0.100\n");
  h.probe.Silent("10.0.0.9");
  // 5 is scraped already, 8 is black-listed, 9 does not answer the probe.
  h.found["10.0.0.0/24"] = {"10.0.0.5", "10.0.0.7", "10.0.0.8", "10.0.0.9", "10.0.0.12"};
  ASSERT_TRUE(Ok(h.Run(Mode::Configure)));

  EXPECT_EQ(h.commands.Lookups(), Concat({kLookups, {"promtool"}}));
  EXPECT_EQ(h.Ran(), Concat({{h.Scan("10.0.0.0/24"), kProbe}, kFileApplied}));
  EXPECT_EQ(h.probe.Probes(), (std::vector<Strings>{{"10.0.0.7:9100", "10.0.0.9:9100", "10.0.0.12:9100"}}));
  EXPECT_EQ(h.commands.Actions(), Strings{});
  EXPECT_EQ(h.MetricsLooks(), 2);  // before, and the first look finds the file read
  const std::string next = kOwnTargets + Group("node_7", "10.0.0.7:9100") + Group("node_12", "10.0.0.12:9100");
  EXPECT_EQ(h.disk.Get(kTargets), next);
  EXPECT_EQ(h.disk.Get(kConfig), kOwnConfig);
  // Both files checked together: the configuration as it stays, naming the new discovery file.
  EXPECT_EQ(h.checkedTargets, next);
  EXPECT_EQ(h.checked.find(kTargets), std::string::npos);
  EXPECT_EQ(h.Changed(), (Strings{"/etc/prometheus/.tavi-monitoring", kTargets}));
  EXPECT_EQ(h.disk.ModeOf("/etc/prometheus/.tavi-monitoring"), 0700u);
  EXPECT_EQ(h.ConfigDir(), (Strings{".tavi-monitoring", "black.list", "prometheus.yml", "tavi-monitoring.rules.yml",
                                    "tavi-monitoring.targets.yml"}));
  EXPECT_TRUE(h.disk.List("/etc/prometheus/.tavi-monitoring").value_or(Strings{"?"}).empty());
  EXPECT_TRUE(h.report.starts_with("/tmp/")) << h.report;
}

// Each host is probed as soon as its scan reports it: the probe of the first target's hosts
// runs before the second scan.
TEST(PrometheusSection, TargetsAreScannedInTurnAndProbedAsTheyCome) {
  THost h;
  h.settings.Scan.Targets = {"10.0.0.0/24", "10.1.0.0/24"};
  h.found["10.0.0.0/24"] = {"10.0.0.7"};
  // 10.0.0.7 again: added once. 10.1.0.7 needs a name other than node_7.
  h.found["10.1.0.0/24"] = {"10.0.0.7", "10.1.0.7", "10.1.0.5"};
  ASSERT_TRUE(Ok(h.Run(Mode::Configure)));

  EXPECT_EQ(h.Ran(), Concat({{h.Scan("10.0.0.0/24"), kProbe, h.Scan("10.1.0.0/24"), kProbe}, kFileApplied}));
  EXPECT_EQ(h.probe.Probes(), (std::vector<Strings>{{"10.0.0.7:9100"}, {"10.1.0.7:9100", "10.1.0.5:9100"}}));
  EXPECT_EQ(h.disk.Get(kTargets), kOwnTargets + Group("node_7", "10.0.0.7:9100") +
                                      Group("node_10_1_0_7", "10.1.0.7:9100") + Group("node_10_1_0_5", "10.1.0.5:9100"));
}

// The static jobs that earlier runs wrote move into the file in the same run, with their names;
// every other job stays byte for byte. The configuration changed: a reload.
TEST(PrometheusSection, StaticNodeJobsOfEarlierRunsMoveIntoTheFile) {
  THost h;
  const std::string own = "  - job_name: node_30\n    scrape_interval: 5s\n    static_configs:\n"
                          "      - targets: ['10.0.0.30:9100']\n";
  h.disk.Put(kConfig, kHead + Job("node_5", "10.0.0.5:9100") + own + Job("node_6", "10.0.0.6:9100"), 0640);
  ASSERT_TRUE(Ok(h.disk.RemoveAll(kTargets)));
  h.found["10.0.0.0/24"] = {"10.0.0.5", "10.0.0.6", "10.0.0.7"};
  ASSERT_TRUE(Ok(h.Run(Mode::Configure)));
  EXPECT_EQ(h.disk.Get(kConfig), kHead + own + kNodesJob);
  EXPECT_EQ(h.disk.Get(kTargets),
            Group("node_5", "10.0.0.5:9100") + Group("node_6", "10.0.0.6:9100") + Group("node_7", "10.0.0.7:9100"));
  EXPECT_EQ(h.probe.Probes(), (std::vector<Strings>{{"10.0.0.7:9100"}}));
  EXPECT_EQ(h.commands.Actions(), Strings{kReload});
  // A second run changes nothing.
  const Strings changes = h.Changed();
  ASSERT_TRUE(Ok(h.Run(Mode::Configure)));
  EXPECT_EQ(h.Changed(), changes);
  EXPECT_EQ(h.commands.Actions(), Strings{kReload});
}

// Debian's stock configuration scrapes its own exporter as localhost:9100: the scan of this
// host finds it present and adds nothing.
TEST(PrometheusSection, LocalhostTargetCountsAsTheLoopbackAddress) {
  THost h;
  const std::string debian = kOwnConfig + "  - job_name: node\n    static_configs:\n      - targets: ['localhost:9100']\n";
  h.disk.Put(kConfig, debian);
  h.settings.Scan.Targets = {"127.0.0.1/32"};
  h.found["127.0.0.1/32"] = {"127.0.0.1"};
  ASSERT_TRUE(Ok(h.Run(Mode::Configure)));
  EXPECT_EQ(h.disk.Get(kConfig), debian);
  EXPECT_EQ(h.commands.Actions(), Strings{});
}

// Unchanged files are not written, not checked, and not reloaded: a running server is left
// alone, a stopped one only started.
TEST(PrometheusSection, NothingFoundOrNothingToScanLeavesTheFilesAndTheServer) {
  for (const Strings& targets : {Strings{"10.0.0.0/24"}, Strings{}}) {
    for (const bool running : {true, false}) {
      SCOPED_TRACE(std::to_string(targets.size()) + (running ? " targets, running" : " targets, stopped"));
      THost h;
      h.settings.Scan.Targets = targets;
      h.systemd.Add("prometheus", true, running);
      ASSERT_TRUE(Ok(h.Run(Mode::Configure)));
      EXPECT_EQ(h.disk.Get(kConfig), kOwnConfig);
      EXPECT_EQ(h.Changed(), Strings{});
      Strings service = {kIsActive};
      if (!running) service.insert(service.end(), {"systemctl start prometheus", kLook, kLook});
      const Strings ran = h.Ran();
      EXPECT_EQ(Strings(ran.end() - std::min(ran.size(), service.size()), ran.end()), service);
      EXPECT_EQ(h.MetricsLooks(), 0);  // no metrics are read for files left as they were
      EXPECT_EQ(h.commands.Actions(), running ? Strings{} : Strings{"systemctl start prometheus"});
      EXPECT_EQ(h.systemd.ActiveState("prometheus"), "active");
    }
  }
}

TEST(PrometheusSection, UnconfigureWritesTheDefaultConfigurationAndTakesTheToolsGroups) {
  THost h;
  ASSERT_TRUE(Ok(h.Run(Mode::Unconfigure)));
  EXPECT_EQ(h.disk.Get(kConfig), DefaultConfig() + "\n");
  EXPECT_EQ(h.checked, DefaultConfig() + "\n");
  EXPECT_EQ(h.Ran(), kApplied);
  // The rules go with it, and the discovery file, which held only the tool's groups.
  EXPECT_FALSE(h.disk.Get(kRules));
  EXPECT_FALSE(h.disk.Get(kTargets));
  EXPECT_EQ(h.Changed(), (Strings{kConfig, kRules, kTargets}));

  // Configure extends the default's scrape list with the tool's job, lists the rules in its
  // rule_files, and checks the new rules and the new file with the configuration.
  h.found["10.0.0.0/24"] = {"10.0.0.7"};
  ASSERT_TRUE(Ok(h.Run(Mode::Configure)));
  std::string listed = DefaultConfig() + "\n";
  const std::string commented = "  # - \"second_rules.yml\"\n";
  listed.insert(listed.find(commented) + commented.size(), kRuleItem);
  EXPECT_EQ(h.disk.Get(kConfig), listed + kNodesJob.substr(0, kNodesJob.size()));
  EXPECT_EQ(h.disk.Get(kTargets), Group("node_7", "10.0.0.7:9100"));
  EXPECT_EQ(h.disk.Get(kRules), AlertRulesText(T, false));
  EXPECT_EQ(h.disk.ModeOf(kRules), 0644u);
  EXPECT_NE(h.checked.find("/etc/prometheus/.tavi-monitoring.rules.yml."), std::string::npos) << h.checked;
  EXPECT_EQ(h.checked.find(kRuleItem), std::string::npos);
  EXPECT_EQ(h.checkedTargets, Group("node_7", "10.0.0.7:9100"));
  // No promtool check rules: the check of the configuration covers the rules it names.
  for (const std::string& command : h.Ran()) EXPECT_FALSE(command.starts_with("promtool check rules")) << command;

  // The administrator's own groups keep the file; where there was no configuration,
  // unconfigure makes one.
  THost bare;
  const std::string own = "- targets: ['10.0.1.1:9100']\n  labels:\n    env: prod\n";
  bare.disk.Put(kTargets, kOwnTargets + own);
  EXPECT_TRUE(Ok(bare.disk.RemoveAll(kConfig)));
  ASSERT_TRUE(Ok(bare.Run(Mode::Unconfigure)));
  EXPECT_EQ(bare.disk.Get(kConfig), DefaultConfig() + "\n");
  EXPECT_EQ(bare.disk.Get(kTargets), own);
}

struct ServiceCase {
  const char* name;
  std::function<void(THost&)> setUp;
  Strings actions;
  long metricsLooks;  // before anything changes, and to confirm the load or the reading
  long unitLooks;     // two after a start or restart (it must stay up a while); one after a confirmed reload
};

class PrometheusService : public ::testing::TestWithParam<ServiceCase> {};

// A changed configuration is taken by a reload where the server runs and can reload, and the
// load is confirmed through its metrics where they could be read before; else by a restart or
// a start. A changed discovery file alone is read by the server without any of them.
TEST_P(PrometheusService, TakesWhatChangedTheGentlestWay) {
  const ServiceCase& c = GetParam();
  THost h;
  h.found["10.0.0.0/24"] = {"10.0.0.7"};
  c.setUp(h);
  ASSERT_TRUE(Ok(h.Run(Mode::Configure)));
  EXPECT_EQ(h.commands.Actions(), c.actions);
  const Strings ran = h.Ran();
  EXPECT_EQ(h.MetricsLooks(), c.metricsLooks);
  EXPECT_EQ(std::count(ran.begin(), ran.end(), kLook), c.unitLooks);
  EXPECT_EQ(h.disk.Get(kTargets), kOwnTargets + Group("node_7", "10.0.0.7:9100"));
  EXPECT_EQ(h.systemd.ActiveState("prometheus"), "active");
}

// The configuration without the tool's job: the run adds it.
void WithoutTheJob(THost& h) { h.disk.Put(kConfig, kHead, 0640); }

INSTANTIATE_TEST_SUITE_P(
    Section, PrometheusService,
    ::testing::Values(
        ServiceCase{"FileReadWithoutReload", [](THost&) {}, {}, 2, 0},
        // A server whose configuration does not read the file yet gets it by a reload.
        ServiceCase{"FileUnknownToTheServer", [](THost& h) { h.fileKnown = false; }, {kReload}, 2, 1},
        ServiceCase{"FileWithTheServerStopped", [](THost& h) { h.systemd.Add("prometheus", true, false); },
                    {"systemctl start prometheus"}, 1, 2},
        ServiceCase{"FileWithoutMetrics", [](THost& h) { h.metricsReadable = false; }, {}, 1, 0},
        ServiceCase{"Reload", WithoutTheJob, {kReload}, 2, 1},
        ServiceCase{"RestartWithoutExecReload",
                    [](THost& h) {
                      WithoutTheJob(h);
                      h.systemd.Reloadable("prometheus", false);
                    },
                    {kRestart}, 1, 2},
        ServiceCase{"StartWhenStopped",
                    [](THost& h) {
                      WithoutTheJob(h);
                      h.systemd.Add("prometheus", true, false);
                    },
                    {"systemctl start prometheus"}, 1, 2},
        // Nothing to compare with: the reload stands on the unit's state alone, and waits it out.
        ServiceCase{"ReloadWithoutMetrics",
                    [](THost& h) {
                      WithoutTheJob(h);
                      h.metricsReadable = false;
                    },
                    {kReload}, 1, 2}),
    [](const ::testing::TestParamInfo<ServiceCase>& info) { return std::string(info.param.name); });

// A new discovery file the server does not read in time, or cannot read, goes back; the server
// keeps running what it read before, without a reload: exit 21.
TEST(PrometheusSection, ADiscoveryFileTheServerDoesNotTakeGoesBack) {
  for (const FileRead how : {FileRead::Ignored, FileRead::Broken, FileRead::SameSecond}) {
    THost h;
    h.found["10.0.0.0/24"] = {"10.0.0.7"};
    h.fileRead = how;
    const platform::TResult<> status = h.Run(Mode::Configure);
    ASSERT_FALSE(status);
    EXPECT_EQ(ExitCodeOf(status.error().Kind), ExitCode::Command);
    EXPECT_EQ(status.error().Message(), "Prometheus did not take the new discovery file: " + kTargets);
    EXPECT_EQ(status.error().Why, how == FileRead::Broken ? "prometheus_sd_file_read_errors_total rose"
                                                          : "Prometheus did not read the new discovery file in time");
    EXPECT_EQ(status.error().Details, Strings{"the previous configuration was put back: " + kConfig});
    EXPECT_EQ(h.disk.Get(kTargets), kOwnTargets);
    EXPECT_EQ(h.commands.Actions(), Strings{});
  }
}

// New rules are checked with the configuration that lists them before either is put in place,
// also where it reaches them only by a pattern (the checked copy lists the staged file), and
// not once more by themselves. Refused, every file stays byte for byte and the server is not
// touched.
TEST(PrometheusSection, RefusedRulesLeaveEveryFileAndTheServer) {
  for (const bool byPattern : {false, true}) {
    SCOPED_TRACE(byPattern ? "by a pattern" : "by name");
    THost h;
    const std::string config = byPattern ? "rule_files:\n  - \"tavi-*.rules.yml\"\n" + kOwnConfig.substr(kHead.find("\nscrape"))
                                         : kOwnConfig;
    h.disk.Put(kConfig, config, 0640);
    h.disk.Put(kRules, "groups: []\n", 0644);
    h.found["10.0.0.0/24"] = {"10.0.0.7"};
    h.promtoolRefuses = true;
    const platform::TResult<> status = h.Run(Mode::Configure);
    ASSERT_FALSE(status);
    EXPECT_EQ(ExitCodeOf(status.error().Kind), ExitCode::Command);
    EXPECT_EQ(status.error().Message(), "promtool refused the configuration: " + kConfig);
    EXPECT_EQ(h.disk.Get(kRules), "groups: []\n");
    EXPECT_EQ(h.disk.Get(kConfig), config);
    EXPECT_EQ(h.disk.Get(kTargets), kOwnTargets);
    EXPECT_EQ(h.Changed(), Strings{"/etc/prometheus/.tavi-monitoring"});
    EXPECT_EQ(h.commands.Actions(), Strings{});
    // What waited to be checked goes with the run's temporaries.
    h.changes.RemoveTemporaries();
    // The staging directory the run made is gone again with the staged discovery file.
    EXPECT_EQ(h.ConfigDir(), (Strings{"prometheus.yml", "tavi-monitoring.rules.yml", "tavi-monitoring.targets.yml"}));
  }
}

// promtool's verdict comes before anything is replaced: a refused text leaves the files byte
// for byte and the server running on what it has; no promtool is a warning, and the run goes on.
TEST(PrometheusSection, PromtoolChecksTheNewTextBeforeItReplacesTheOld) {
  for (const Mode mode : {Mode::Configure, Mode::Unconfigure}) {
    THost h;
    h.found["10.0.0.0/24"] = {"10.0.0.7"};
    h.promtoolRefuses = true;
    const platform::TResult<> status = h.Run(mode);
    ASSERT_FALSE(status);
    EXPECT_EQ(ExitCodeOf(status.error().Kind), ExitCode::Command);
    EXPECT_EQ(status.error().Message(), "promtool refused the configuration: " + kConfig);
    EXPECT_EQ(status.error().Why, "exit status 1");
    ASSERT_EQ(status.error().Details.size(), 2u);
    EXPECT_TRUE(status.error().Details[1].ends_with(": yaml: line 4: did not find expected key")) << status.error().Details[1];
    EXPECT_EQ(h.checkedTargets, mode == Mode::Configure ? kOwnTargets + Group("node_7", "10.0.0.7:9100") : "");
    EXPECT_EQ(h.disk.Get(kConfig), kOwnConfig);
    EXPECT_EQ(h.disk.Get(kTargets), kOwnTargets);
    EXPECT_EQ(h.Ran().back(), kCheck);
    EXPECT_EQ(h.commands.Actions(), Strings{});
    h.changes.RemoveTemporaries();
    EXPECT_TRUE(h.disk.List("/etc/prometheus/.tavi-monitoring").value_or(Strings{}).empty());
  }

  THost h;
  h.found["10.0.0.0/24"] = {"10.0.0.7"};
  h.commands.Uninstall("promtool");
  WithoutTheJob(h);
  ASSERT_TRUE(Ok(h.Run(Mode::Configure)));
  EXPECT_EQ(h.checked, "");
  EXPECT_EQ(h.disk.Get(kConfig), kOwnConfig);
  EXPECT_EQ(h.commands.Actions(), Strings{kReload});
}

struct RollbackCase {
  const char* name;
  Mode mode;
  std::function<void(THost&)> breakHost;
  std::string message;
  std::string err;
  Strings actions;
  Strings details;     // before the line that says the configuration went back
  std::string config;  // the configuration afterwards, "(none)" for no file
  Strings after = {};  // after it: how bringing the server up on it failed too
};

class PrometheusRollback : public ::testing::TestWithParam<RollbackCase> {};

// A server that does not take the changed configuration, or does not come up on it, gets the
// previous one back, byte for byte and with its mode, the discovery file too: exit 21. A server
// that refused a reload still runs what it had and takes the previous text back by a reload;
// one still running after a start or restart is restarted on it; one the failure left down is
// started on it.
TEST_P(PrometheusRollback, PutsThePreviousConfigurationBack) {
  const RollbackCase& c = GetParam();
  THost h;
  WithoutTheJob(h);
  h.found["10.0.0.0/24"] = {"10.0.0.7"};
  c.breakHost(h);
  const platform::TResult<> status = h.Run(c.mode);
  ASSERT_FALSE(status);
  EXPECT_EQ(ExitCodeOf(status.error().Kind), ExitCode::Command);
  EXPECT_EQ(status.error().Message(), c.message);
  EXPECT_EQ(status.error().Why, c.err);
  Strings details = c.details;
  details.push_back("the previous configuration was put back: " + kConfig);
  details.insert(details.end(), c.after.begin(), c.after.end());
  EXPECT_EQ(status.error().Details, details);
  EXPECT_EQ(h.commands.Actions(), c.actions);
  EXPECT_EQ(h.disk.Get(kConfig).value_or("(none)"), c.config);
  if (c.config != "(none)") {
    EXPECT_EQ(h.disk.ModeOf(kConfig), 0640u);
  }
  // The rule file, removed by unconfigure, is back as well, and so is the discovery file.
  EXPECT_EQ(h.ConfigDir(), c.config == "(none)"
                               ? (Strings{"tavi-monitoring.rules.yml", "tavi-monitoring.targets.yml"})
                               : (Strings{"prometheus.yml", "tavi-monitoring.rules.yml", "tavi-monitoring.targets.yml"}));
  EXPECT_EQ(h.disk.Get(kRules), AlertRulesText(T, false));
  EXPECT_EQ(h.disk.Get(kTargets), kOwnTargets);
  EXPECT_FALSE(h.disk.Get(kSecret));
}

// The server fails while it runs the configuration this run wrote.
void BreakOnNewText(THost& h, TFakeSystemd::Breakage how) {
  h.systemd.Break("prometheus", how, [&h] { return h.disk.Get(kConfig) != kHead; });
}

const std::string kFailed = "ActiveState=failed SubState=failed Result=exit-code";

// A store the samples must reach, with basic auth.
void WithStore(THost& h) { h.settings.RemoteWrite = TRemoteWrite{"http://vm:8428/api/v1/write", "tavi", "s3cret\n"}; }

INSTANTIATE_TEST_SUITE_P(
    Section, PrometheusRollback,
    ::testing::Values(
        RollbackCase{"ReloadRefused", Mode::Configure, [](THost& h) { h.reload = Reload::Refused; },
                     "prometheus did not come up (systemctl reload)", "prometheus_config_last_reload_successful 0",
                     {kReload, kReload}, {}, kHead},
        RollbackCase{"ReloadNotTakenInTime", Mode::Configure, [](THost& h) { h.reload = Reload::Ignored; },
                     "prometheus did not come up (systemctl reload)", "the new configuration was not loaded in time",
                     {kReload, kReload}, {}, kHead},
        RollbackCase{"RestartedServerFails", Mode::Configure,
                     [](THost& h) {
                       h.systemd.Reloadable("prometheus", false);
                       BreakOnNewText(h, TFakeSystemd::Breakage::Fails);
                     },
                     "prometheus did not come up (systemctl restart)", kFailed, {kRestart, "systemctl start prometheus"}, {},
                     kHead},
        // Where systemd runs, the unit's journal lines since the action come with the failure.
        RollbackCase{"StartedServerKeepsRestarting", Mode::Configure,
                     [](THost& h) {
                       h.systemd.Add("prometheus", true, false);
                       BreakOnNewText(h, TFakeSystemd::Breakage::Restarts);
                       h.disk.PutDir("/run/systemd/system");
                       h.systemd.Journal("prometheus", {"prometheus[9]: error loading config", "systemd[1]: exit"});
                     },
                     "prometheus did not come up (systemctl start)",
                     "ActiveState=active SubState=running Result=success (restarting)",
                     {"systemctl start prometheus", kRestart},
                     {"prometheus[9]: error loading config", "systemd[1]: exit"}, kHead},
        // A server the reload killed is not reloaded again: it is started on the previous text.
        RollbackCase{"ReloadKillsTheServer", Mode::Configure,
                     [](THost& h) {
                       h.systemd.Break("prometheus", TFakeSystemd::Breakage::DiesOnReload,
                                       [&h] { return h.disk.Get(kConfig) != kHead; });
                     },
                     "prometheus did not come up (systemctl reload)", kFailed,
                     {kReload, "systemctl start prometheus"}, {}, kHead},
        RollbackCase{"ReloadFails", Mode::Configure, [](THost& h) { h.systemd.FailAction("reload", "prometheus"); },
                     "exec: systemctl reload prometheus", "exit status 1", {kReload, kReload}, {}, kHead,
                     {"exec: systemctl reload prometheus: exit status 1"}},
        RollbackCase{"RestartFails", Mode::Configure,
                     [](THost& h) {
                       h.systemd.Reloadable("prometheus", false);
                       h.systemd.FailAction("restart", "prometheus");
                     },
                     "exec: systemctl restart prometheus", "exit status 1", {kRestart, kRestart}, {}, kHead,
                     {"exec: systemctl restart prometheus: exit status 1"}},
        // A store that refuses is rolled back by a reload, never a restart; its password goes.
        RollbackCase{"StoreRefuses", Mode::Configure,
                     [](THost& h) {
                       WithStore(h);
                       h.store = Store::Refuses;
                     },
                     "the central store does not take the samples: http://vm:8428/api/v1/write",
                     "the store refused 500 samples",
                     {"chown root:prometheus " + kSecret, "chmod 0640 " + kSecret, kReload, kReload},
                     {"a store that does not answer keeps Prometheus busy for up to a minute (its flush deadline) "
                      "before it takes the previous configuration"},
                     kHead},
        RollbackCase{"StoreSilent", Mode::Configure,
                     [](THost& h) {
                       WithStore(h);
                       h.store = Store::Silent;
                     },
                     "the central store does not take the samples: http://vm:8428/api/v1/write",
                     "no sample reached the store in time",
                     {"chown root:prometheus " + kSecret, "chmod 0640 " + kSecret, kReload, kReload},
                     {"a store that does not answer keeps Prometheus busy for up to a minute (its flush deadline) "
                      "before it takes the previous configuration"},
                     kHead},
        RollbackCase{"UnconfigureRestartFails", Mode::Unconfigure,
                     [](THost& h) {
                       h.systemd.Reloadable("prometheus", false);
                       BreakOnNewText(h, TFakeSystemd::Breakage::Fails);
                     },
                     "prometheus did not come up (systemctl restart)", kFailed, {kRestart, "systemctl start prometheus"}, {},
                     kHead},
        // Where there was no configuration, the one this run made goes again.
        RollbackCase{"UnconfigureWithoutAConfiguration", Mode::Unconfigure,
                     [](THost& h) {
                       EXPECT_TRUE(Ok(h.disk.RemoveAll(kConfig)));
                       h.systemd.Add("prometheus", true, false);
                       h.systemd.Break("prometheus", TFakeSystemd::Breakage::Fails);
                     },
                     "prometheus did not come up (systemctl start)", kFailed,
                     {"systemctl start prometheus", "systemctl start prometheus"}, {}, "(none)",
                     {"prometheus did not come up (systemctl start): " + kFailed}}),
    [](const ::testing::TestParamInfo<RollbackCase>& info) { return std::string(info.param.name); });

// However rule_files names the tool's rule file (relative, unclean, a pattern), the run finds it
// listed and adds no second item; promtool checks the configuration with the new rule file in
// the old one's place (a broken old one is not what decides), and with whatever else the
// pattern loads. A pattern that would load another of the tool's files is exit 9, nothing done.
TEST(PrometheusSection, EverySpellingOfTheRuleFileIsFoundAndCheckedAnew) {
  const std::pair<std::string, Strings> cases[] = {
      {"  - \"./tavi-monitoring.rules.yml\"\n", {}},
      {"  - \"//etc//prometheus//tavi-monitoring.rules.yml\"\n", {}},
      {"  - \"../prometheus/tavi-monitoring.rules.yml\"\n", {}},
      {"  - \"/etc/prometheus/*.rules.yml\"\n", {"/etc/prometheus/own.rules.yml"}},
      {"  - 'tavi-*.rules.yml'\n  - own.rules.yml\n", {"own.rules.yml"}},
  };
  for (const auto& [items, others] : cases) {
    SCOPED_TRACE(items);
    THost h;
    const std::string config = "rule_files:\n" + items + "\nscrape_configs: []\n";
    h.disk.Put(kConfig, config);
    h.disk.Put(kRules, "groups: [broken");
    h.disk.Put("/etc/prometheus/own.rules.yml", "groups: []\n");
    h.found["10.0.0.0/24"] = {"10.0.0.7"};
    ASSERT_TRUE(Ok(h.Run(Mode::Configure)));
    EXPECT_EQ(h.disk.Get(kConfig), "rule_files:\n" + items + "\nscrape_configs:\n" + kNodesJob);
    EXPECT_EQ(h.disk.Get(kTargets), kOwnTargets + Group("node_7", "10.0.0.7:9100"));
    EXPECT_EQ(h.disk.Get(kRules), AlertRulesText(T, false));
    const Strings checked = RuleFiles(h.checked).value_or(Strings{});
    ASSERT_FALSE(checked.empty()) << h.checked;
    EXPECT_TRUE(RE2::FullMatch(checked[0], R"(/etc/prometheus/\.tavi-monitoring\.rules\.yml\.[0-9]+\.tmp)")) << checked[0];
    EXPECT_EQ(Strings(checked.begin() + 1, checked.end()), others);
  }
  for (const std::string pattern : {"/etc/prometheus/*", "*.yml", ".*.tmp", "tavi-*.yml"}) {
    SCOPED_TRACE(pattern);
    THost h;
    const std::string config = "rule_files:\n  - '" + pattern + "'\n" + kOwnConfig.substr(kOwnConfig.find("\nscrape_configs"));
    h.disk.Put(kConfig, config);
    h.found["10.0.0.0/24"] = {"10.0.0.7"};
    const platform::TResult<> status = h.Run(Mode::Configure);
    ASSERT_FALSE(status);
    EXPECT_EQ(ExitCodeOf(status.error().Kind), ExitCode::WriteFile);
    EXPECT_NE(status.error().Text().find("the rule_files entry \"" + pattern + "\" would load"), std::string::npos)
        << status.error().Text();
    EXPECT_EQ(h.disk.Get(kConfig), config);
    EXPECT_EQ(h.checked, "");
    EXPECT_EQ(h.commands.Actions(), Strings{});
  }
}

// The administrator's rule file goes back with its content, mode and owner, whether the run
// replaced it (readable by all, its owner kept) or unconfigure removed it.
TEST(PrometheusSection, ARuleFilePutBackHasItsModeAndOwner) {
  const std::pair<Mode, std::function<void(THost&)>> cases[] = {
      {Mode::Configure,
       [](THost& h) { h.systemd.Break("prometheus", TFakeSystemd::Breakage::DiesOnReload, [] { return true; }); }},
      {Mode::Unconfigure, [](THost& h) { h.systemd.FailAction("reload", "prometheus"); }},
  };
  for (const auto& [mode, breakHost] : cases) {
    SCOPED_TRACE(mode == Mode::Configure ? "configure" : "unconfigure");
    THost h;
    h.disk.Put(kRules, "groups: []\n");
    h.disk.Chown(kRules, 0600, 1234, 5678);
    breakHost(h);
    ASSERT_FALSE(h.Run(mode));
    EXPECT_EQ(h.disk.Get(kRules), "groups: []\n");
    EXPECT_EQ(h.disk.ModeOf(kRules), 0600u);
    EXPECT_EQ(h.disk.OwnerOf(kRules), (std::pair<uid_t, gid_t>{1234, 5678}));
  }
  THost h;
  h.disk.Put(kRules, "groups: []\n");
  h.disk.Chown(kRules, 0600, 1234, 5678);
  ASSERT_TRUE(Ok(h.Run(Mode::Configure)));
  EXPECT_EQ(h.disk.Get(kRules), AlertRulesText(T, false));
  EXPECT_EQ(h.disk.ModeOf(kRules), 0644u);
  EXPECT_EQ(h.disk.OwnerOf(kRules), (std::pair<uid_t, gid_t>{1234, 5678}));
}

// The password's copy of a refusing store goes only once the server has taken the previous
// configuration: a queue without its password file retries and holds the reload for a minute.
TEST(PrometheusSection, ARefusingStoresPasswordGoesAfterTheRollbackIsTaken) {
  THost h;
  WithStore(h);
  h.store = Store::Refuses;
  const auto before = h.disk.Get(kConfig);
  std::vector<bool> secretAtReload;
  h.systemd.Break("prometheus", TFakeSystemd::Breakage::DiesOnReload, [&h, &secretAtReload] {
    secretAtReload.push_back(h.disk.Get(kSecret).has_value());
    return false;
  });
  ASSERT_FALSE(h.Run(Mode::Configure));
  EXPECT_EQ(secretAtReload, (std::vector<bool>{true, true}));
  EXPECT_FALSE(h.disk.Get(kSecret));
  EXPECT_EQ(h.disk.Get(kConfig), before);
}

// A server that does not come up on files this run did not change is only reported: there is
// nothing to put back.
TEST(PrometheusSection, AnUnchangedConfigurationIsNotPutBack) {
  for (const bool startFails : {true, false}) {
    THost h;
    h.systemd.Add("prometheus", true, false);
    if (startFails) {
      h.systemd.FailAction("start", "prometheus");
    } else {
      h.systemd.Break("prometheus", TFakeSystemd::Breakage::Fails);
    }
    const platform::TResult<> status = h.Run(Mode::Configure);
    ASSERT_FALSE(status);
    EXPECT_EQ(ExitCodeOf(status.error().Kind), ExitCode::Command);
    EXPECT_EQ(status.error().Message(), startFails ? "exec: systemctl start prometheus"
                                          : "prometheus did not come up (systemctl start)");
    EXPECT_EQ(status.error().Details, Strings{});
    EXPECT_EQ(h.commands.Actions(), Strings{"systemctl start prometheus"});
    EXPECT_EQ(h.Changed(), Strings{});
  }
}

// A shard and a store: the tool's job keeps this server's share, the shard is an external label,
// the queue names the password's copy, which only root and Prometheus's group read, and the
// samples are confirmed on their way. A later run without the options keeps all of it.
TEST(PrometheusSection, AShardAndAStoreStayUntilUnconfigure) {
  THost h;
  h.settings.Shard = TShard{2, 3};
  WithStore(h);
  ASSERT_TRUE(Ok(h.Run(Mode::Configure)));
  const std::string config = h.disk.Get(kConfig).value_or("");
  EXPECT_NE(config.find(NodesJobEntry(TShard{2, 3})), std::string::npos) << config;
  EXPECT_NE(config.find("  external_labels:\n    tavi_shard: \"2\"\n"), std::string::npos) << config;
  EXPECT_NE(config.find("      password_file: \"" + kSecret + "\"\n"), std::string::npos) << config;
  EXPECT_EQ(config.find("s3cret"), std::string::npos);
  EXPECT_EQ(h.disk.Get(kSecret), "s3cret\n");
  EXPECT_EQ(h.disk.ModeOf(kSecret), 0600u);  // as made; the fake chmod changes nothing
  EXPECT_EQ(h.commands.Actions(), (Strings{"chown root:prometheus " + kSecret, "chmod 0640 " + kSecret, kReload}));
  // The queue's metrics: before the reload, after it to learn its time, and two looks at the samples.
  EXPECT_EQ(h.MetricsLooks(), 5);

  h.settings = TSettings{.Scan = {.Targets = {"10.0.0.0/24"}}};
  const Strings changes = h.Changed();
  ASSERT_TRUE(Ok(h.Run(Mode::Configure)));
  EXPECT_EQ(h.Changed(), changes);
  EXPECT_EQ(h.disk.Get(kConfig), config);

  ASSERT_TRUE(Ok(h.Run(Mode::Unconfigure)));
  EXPECT_EQ(h.disk.Get(kConfig), DefaultConfig() + "\n");
  EXPECT_FALSE(h.disk.Get(kSecret));
  EXPECT_EQ(h.disk.TypeOf("/etc/prometheus/.tavi-monitoring"), platform::Kind::Absent);
}

struct FailureCase {
  const char* name;
  Mode mode;
  std::function<void(THost&)> breakHost;
  ExitCode code;
  std::string message;
  Strings commands;  // every command run, in order; {"SCAN"} stands for the scan of -n, LIST for the
                     // probe's list
  std::string config;  // the configuration afterwards
};

class PrometheusFailures : public ::testing::TestWithParam<FailureCase> {};

TEST_P(PrometheusFailures, EndTheSectionWithTheirCode) {
  const FailureCase& c = GetParam();
  THost h;
  h.found["10.0.0.0/24"] = {"10.0.0.7"};
  c.breakHost(h);
  const auto targets = h.disk.Get(kTargets);
  const platform::TResult<> status = h.Run(c.mode);
  ASSERT_FALSE(status);
  EXPECT_EQ(ExitCodeOf(status.error().Kind), c.code);
  EXPECT_EQ(status.error().Message(), c.message);
  EXPECT_FALSE(status.error().Why.empty());
  Strings want;
  for (const std::string& command : c.commands) want.push_back(command == "SCAN" ? h.Scan("10.0.0.0/24") : command);
  EXPECT_EQ(h.Ran(), want);
  EXPECT_EQ(h.disk.Get(kConfig).value_or("(none)"), c.config);
  EXPECT_EQ(h.disk.Get(kTargets), targets);
}

INSTANTIATE_TEST_SUITE_P(
    Section, PrometheusFailures,
    ::testing::Values(
        FailureCase{"ScanFails", Mode::Configure, [](THost& h) { h.scanFails = true; }, ExitCode::Command,
                    "exec nmap", {"SCAN"}, kOwnConfig},
        // A missing program is named with its package before anything runs.
        FailureCase{"NmapMissing", Mode::Configure, [](THost& h) { h.commands.Uninstall("nmap"); },
                    ExitCode::Command, "nmap is not installed (apt install nmap)", {}, kOwnConfig},
        FailureCase{"CurlMissing", Mode::Configure, [](THost& h) { h.commands.Uninstall("curl"); },
                    ExitCode::Command, "curl is not installed (apt install curl)", {}, kOwnConfig},
        // What the scan's hosts are compared with is read first: nothing is scanned without it.
        FailureCase{"ConfigurationMissing", Mode::Configure, [](THost& h) { EXPECT_TRUE(Ok(h.disk.RemoveAll(kConfig))); },
                    ExitCode::ReadFile, "read file: " + kConfig, {}, "(none)"},
        FailureCase{"DiscoveryFileNoList", Mode::Configure, [](THost& h) { h.disk.Put(kTargets, "targets: [a]\n"); },
                    ExitCode::ReadFile, "read file: " + kTargets, {}, kOwnConfig},
        FailureCase{"BlackListUnreadable", Mode::Configure,
                    [](THost& h) {
                      h.disk.Put(kBlack, "10.0.0.8\n");
                      h.disk.Fail("read", kBlack);
                    },
                    ExitCode::ReadFile, "read file: " + kBlack, {"SCAN"}, kOwnConfig},
        // A scrape list that is not a block list cannot take an item without rewriting it.
        FailureCase{"ConfigurationNotExtensible", Mode::Configure,
                    [](THost& h) { h.disk.Put(kConfig, "scrape_configs: {}\n"); }, ExitCode::WriteFile,
                    "making file: " + kConfig, {}, "scrape_configs: {}\n"},
        FailureCase{"DiscoveryFileNotExtensible", Mode::Configure,
                    [](THost& h) { h.disk.Put(kTargets, "[{targets: ['10.0.0.5:9100']}]\n"); }, ExitCode::WriteFile,
                    "making file: " + kTargets, {"SCAN", kProbe}, kOwnConfig},
        FailureCase{"ConfigurationNotYaml", Mode::Configure,
                    [](THost& h) { h.disk.Put(kConfig, "scrape_configs: [\n"); }, ExitCode::ReadFile,
                    "read file: " + kConfig, {}, "scrape_configs: [\n"},
        FailureCase{"DiscoveryFileNotWritten", Mode::Configure, [](THost& h) { h.disk.Fail("write", kTargets); },
                    ExitCode::WriteFile, "making file: " + kTargets, {"SCAN", kProbe}, kOwnConfig},
        FailureCase{"DefaultNotWritten", Mode::Unconfigure, [](THost& h) { h.disk.Fail("write", kConfig); },
                    ExitCode::WriteFile, "making file: " + kConfig, {}, kOwnConfig},
        // The probe's list is the second temporary of the run, after the scan report.
        FailureCase{"ProbeListNotWritten", Mode::Configure, [](THost& h) { h.disk.Fail("write", "/tmp/tmp.2"); },
                    ExitCode::WriteFile, "making file: /tmp/tmp.2", {"SCAN"}, kOwnConfig},
        FailureCase{"ReportNotMade", Mode::Configure, [](THost& h) { h.disk.Fail("temp", "/tmp/tmp"); },
                    ExitCode::WriteFile, "making temp file: /tmp/tmp.*", {}, kOwnConfig}),
    [](const ::testing::TestParamInfo<FailureCase>& info) { return std::string(info.param.name); });

// The server is asked where its start line says it listens: a moved address is asked there,
// and the reload is confirmed there, never skipped for want of an answer on the default one.
TEST(PrometheusSection, TheReloadIsConfirmedWhereTheServerListens) {
  for (const auto& [args, base] : {std::pair{"--web.listen-address=10.0.0.2:9091", "http://10.0.0.2:9091"},
                                   std::pair{"--web.listen-address=:9092", "http://127.0.0.1:9092"}}) {
    SCOPED_TRACE(args);
    THost h;
    h.found["10.0.0.0/24"] = {"10.0.0.7"};
    h.disk.Put("/lib/systemd/system/prometheus.service",
               "[Service]\nEnvironmentFile=/etc/default/prometheus\nExecStart=/usr/bin/prometheus $ARGS\n");
    h.disk.Put("/etc/default/prometheus", std::string("ARGS=\"") + args + "\"\n");
    // The server answers only there, and refuses the new configuration.
    h.http.Fail(kMetrics, "Failed to connect: Connection refused");
    h.http.On(std::string(base) + "/metrics", [&h]() -> platform::TResult<platform::THttpResponse> {
      const bool reloaded = std::count(h.commands.Actions().begin(), h.commands.Actions().end(), kReload) > 0;
      return platform::THttpResponse{200, "prometheus_config_last_reload_success_timestamp_seconds 1.7e+09\n"
                                          "prometheus_config_last_reload_successful " + std::string(reloaded ? "0" : "1")};
    });
    const platform::TResult<> status = h.Run(Mode::Configure);
    ASSERT_FALSE(status);
    EXPECT_EQ(status.error().Why, "prometheus_config_last_reload_successful 0");
    EXPECT_EQ(std::count(h.http.Asked().begin(), h.http.Asked().end(), std::string(base) + "/metrics"), 2);
    EXPECT_EQ(h.disk.Get(kConfig), kOwnConfig);
  }
}

}  // namespace
}  // namespace prometheus
