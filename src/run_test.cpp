#include "src/run.h"

#include <gtest/gtest.h>
#include <re2/re2.h>

#include <algorithm>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "testing/fake_host.h"
#include "testing/memory_disk.h"
#include "platform/real_disk.h"
#include "testing/recording_commands.h"
#include "testing/fake_probe.h"
#include "src/exit_codes.h"
#include "testing/results.h"

namespace {
using platform::FailureText;
using platform::Ok;

using Strings = std::vector<std::string>;
using platform::TCommand;
using platform::TFakeSystemd;
using platform::TOutcome;

const std::string kTitle = "Monitoring System Debian";
const std::string kPrometheusConfig = "/etc/prometheus/prometheus.yml";
const std::string kLookAtState = "systemctl show -p ActiveState,SubState,Result,NRestarts ";
const std::string kMetrics = "http://127.0.0.1:9090/metrics";

// A host with all three components, their services enabled and running, Grafana in its default
// directories. nmap, tar and the merge script write their files where their arguments say,
// as they would; promtool notes the text it checks.
struct THost : platform::TFakeHost {
  THost() : platform::TFakeHost(platform::Backups::Kept) {
    disk.Put("/lib/systemd/system/node-exporter.service", "[Service]\nExecStart=/usr/bin/node-exporter\n");
    disk.PutDir("/etc/systemd/system");
    disk.PutDir("/var/lib");
    disk.Put(kPrometheusConfig, "scrape_configs:\n");
    disk.Put("/lib/systemd/system/grafana.service",
             "[Service]\nEnvironmentFile=-/etc/default/grafana-server\nExecStart=/usr/sbin/grafana-server\n");
    disk.Put("/usr/share/grafana/public/build/app.js", R"(e.AppTitle="Grafana";)");
    disk.Put("/usr/share/grafana/public/views/index.html", "<div>Loading Grafana</div>\n");
    disk.Put("/usr/share/grafana/public/dashboards/home.json", R"({"panels":[{"type":"news"}]})");
    disk.Put("/etc/alternatives/vendor-logos/logo-64.png", "png");
    disk.Put("/etc/alternatives/vendor-logos/logo.svg", "<svg/>");
    disk.Put("/usr/share/desktop-base/active-theme/wallpaper/contents/images/1280x1024.svg", "<svg/>");

    commands.Install("node-exporter");
    for (const char* program : {"nmap", "curl", "tar", "xz", "jq", "promtool"}) commands.Install(program);
    commands.On("nmap", [this](const TCommand& command) {
      report = command.Argv.at(3);  // after -oG
      disk.Put(report, "Host: 10.0.0.7 ()\tStatus: Up\n");
      return TOutcome{};
    });
    commands.On("tar", [this](const TCommand& command) {
      assets = command.Argv.back();  // after -C
      disk.Put(assets + "/AveragedNodesMetrics.json", "{}\n");
      for (const char* name : {"DMI_info", "Warnings_n_Errors", "Users", "Active_System_Process", "List_Devices"}) {
        disk.Put(assets + "/" + name + ".json", "{\"type\": \"row\"}\n");
      }
      return TOutcome{};
    });
    commands.On("curl --fail", [this](const TCommand& command) {
      const auto o = std::find(command.Argv.begin(), command.Argv.end(), "-o");
      disk.Put(*(o + 1),
               R"({"panels": [], "templating": {"list": [{"name": "DS_PROMETHEUS"}, {"name": "job"}, {"name": "node"}]}})");
      return TOutcome{};
    });
    commands.On("bash", [this](const TCommand&) {
      disk.Put(assets + "/DetailedNodesMetrics.json", "{\n  \"title\": \"Node Exporter Full\",\n}\n");
      return TOutcome{};
    });
    commands.On("promtool check config", [this](const TCommand& command) {
      checked = disk.Get(command.Argv.at(3)).value_or("(none)");
      return TOutcome{};
    });
    for (const char* unit : {"node-exporter.service", "prometheus", "grafana.service"}) systemd.Add(unit, true, true);
    systemd.Add("timer@getmetrics.timer", false, false);
  }

  // Every path of the host with the content of each file.
  std::map<std::string, std::optional<std::string>> Snapshot() const {
    std::map<std::string, std::optional<std::string>> all;
    for (const std::string& path : disk.Paths()) all[path] = disk.Get(path);
    return all;
  }

  // Whether a command beginning with prefix ran; "lookup NAME" for a program looked up.
  bool Ran(const std::string& prefix) const {
    for (const std::string& command : commands.Commands()) {
      if (command.starts_with(prefix)) return true;
    }
    for (const std::string& program : commands.Lookups()) {
      if (("lookup " + program).starts_with(prefix)) return true;
    }
    return false;
  }

  // As start-up does it: a rejected option ends the run before it starts.
  TRunResult Run(const TOptions& options) {
    const platform::TResult<TRunPlan> plan = CheckOptions(options, disk);
    if (!plan) return {EndRun(platform::Fail(plan.error()), changes), ""};
    return ::Run(*plan, kTitle, host, differ);
  }

  prometheus::TFakeProbe probe{commands, disk};
  std::string report;   // the scan report, a temporary of the run
  std::string assets;   // the unpacked assets, a temporary of the run
  std::string checked;  // the Prometheus configuration promtool checked

  // The report's texts are compared by the real diff, in the real /tmp.
  platform::TRealDisk realDisk;
  platform::TChangeSet scratch{realDisk};
  platform::TRealCommands diff;
  platform::TPlatform differ{scratch, diff, http};
};

TOptions Options(const std::string& configure, bool diff = false, const std::string& network = "10.0.0.0/24",
                 const std::string& port = "9100") {
  return TOptions{.Configure = configure, .Prometheus = {.Network = network, .Port = port}, .Diff = diff};
}

struct RunCase {
  const char* name;
  TOptions options;
  std::function<void(THost&)> breakHost;
  int exitStatus;
  Strings madeTemporaries;  // "report", "assets": made during the run
  Strings neverRan;         // command prefixes of sections after the failure
};

class RunExit : public ::testing::TestWithParam<RunCase> {};

// Whichever way the run ends, its temporaries are gone: /tmp is as empty as before.
TEST_P(RunExit, GivesTheStepsCodeAndRemovesTheTemporaries) {
  const RunCase& c = GetParam();
  THost h;
  c.breakHost(h);
  const auto before = h.Snapshot();
  const TRunResult result = h.Run(c.options);
  EXPECT_EQ(result.ExitStatus, c.exitStatus);
  for (const std::string& temporary : c.madeTemporaries) {
    EXPECT_FALSE((temporary == "report" ? h.report : h.assets).empty()) << temporary << " not made";
  }
  EXPECT_EQ(h.disk.List("/tmp").value_or(Strings{"<failed>"}), Strings{});
  for (const std::string& prefix : c.neverRan) EXPECT_FALSE(h.Ran(prefix)) << prefix;
  if (c.options.Diff) {
    EXPECT_EQ(h.Snapshot(), before);
    EXPECT_EQ(h.commands.Actions(), Strings{});
    // What the run got to is reported also when it failed; a rejected command line got nowhere.
    if (c.exitStatus == 2) {
      EXPECT_EQ(result.Report, "");
    } else {
      EXPECT_TRUE(result.Report.starts_with("== ")) << result.Report;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Run, RunExit,
    ::testing::Values(
        RunCase{"AllGoWell", Options("npg"), [](THost&) {}, 0, {"report", "assets"}, {}},
        // What the scan's hosts are compared with is read before the scan: nothing is scanned.
        RunCase{"ConfigurationMissing", Options("p"), [](THost& h) { EXPECT_TRUE(Ok(h.disk.RemoveAll(kPrometheusConfig))); }, 6,
                {}, {"nmap", "systemctl is-active prometheus"}},
        // The first failure ends the walk through the sections.
        RunCase{"RestartFailsBeforeGrafana", Options("pg"),
                [](THost& h) { h.systemd.FailAction("restart", "prometheus"); }, 21, {"report"}, {"tar"}},
        RunCase{"NodeExporterUnitMissing", Options("ngp"),
                [](THost& h) { EXPECT_TRUE(Ok(h.disk.RemoveAll("/lib/systemd/system/node-exporter.service"))); }, 21, {},
                {"lookup ", "nmap", "tar"}},
        RunCase{"ExporterDoesNotComeUp", Options("ngp"),
                [](THost& h) { h.systemd.Break("node-exporter.service", TFakeSystemd::Breakage::Fails); }, 21, {},
                {"nmap", "tar"}},
        // The section removes the assets only once merged; after a failed merge the run does.
        RunCase{"MergeFails", Options("g"), [](THost& h) { h.commands.Fail("bash"); }, 21, {"assets"},
                {"systemctl "}},
        RunCase{"MergeFailsInCheckMode", Options("npg", true), [](THost& h) { h.commands.Fail("bash"); }, 21,
                {"report", "assets"}, {}},
        RunCase{"ScanFailsInCheckMode", Options("pg", true), [](THost& h) { h.commands.Fail("nmap"); }, 21, {},
                {"tar"}},
        // Scan settings that nmap would take as options, or a port Prometheus would refuse, end the
        // run before the first section.
        RunCase{"TargetIsAnOption", Options("npg", false, "-oN=/etc/prometheus/prometheus.yml"), [](THost&) {}, 2, {},
                {"lookup ", "nmap", "tar", "systemctl "}},
        RunCase{"PortList", Options("npg", false, "10.0.0.0/24", "9100,22"), [](THost&) {}, 2, {},
                {"lookup ", "nmap", "tar", "systemctl "}},
        RunCase{"TargetIsAnOptionInCheckMode", Options("p", true, "-iL"), [](THost&) {}, 2, {}, {"nmap"}}),
    [](const ::testing::TestParamInfo<RunCase>& info) { return std::string(info.param.name); });

// The part of the report under header, up to the next header.
std::string SectionOf(const std::string& report, const std::string& header) {
  const size_t at = report.find("== " + header + " ==\n");
  if (at == std::string::npos) return "";
  const size_t end = report.find("\n== ", at + 1);
  return report.substr(at, end == std::string::npos ? std::string::npos : end + 1 - at);
}

size_t Count(const std::string& text, const std::string& part) {
  size_t n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

// Nothing is waited for either: an action that only is reported brings no unit up.
TEST(RunDiff, LeavesTheHostAsItWasAndReportsEachSection) {
  THost h;
  h.systemd.Add("grafana.service", false, true);
  h.systemd.Reloadable("prometheus");
  const auto before = h.Snapshot();
  const TRunResult result = h.Run(Options("npg", true));
  ASSERT_EQ(result.ExitStatus, 0) << result.Report;
  EXPECT_EQ(h.Snapshot(), before);
  // Actions are only reported; queries ran on the host's runner.
  EXPECT_EQ(h.commands.Actions(), Strings{});
  for (const char* query : {"lookup node-exporter", "nmap ", "curl ", "systemctl is-enabled ", "tar ", "bash "}) {
    EXPECT_TRUE(h.Ran(query)) << query;
  }
  EXPECT_FALSE(h.Ran(kLookAtState));
  EXPECT_EQ(std::count(h.http.Asked().begin(), h.http.Asked().end(), kMetrics), 1);
  EXPECT_FALSE(h.systemd.Enabled("timer@getmetrics.timer"));
  EXPECT_EQ(h.systemd.ActiveState("timer@getmetrics.timer"), "inactive");
  // promtool checked the new text in a file beside the configuration, which is gone again; it
  // names the new discovery file, staged beside its place (the staging directory is not made).
  EXPECT_NE(h.checked.find("job_name: \"tavi-nodes\""), std::string::npos) << h.checked;
  EXPECT_TRUE(RE2::PartialMatch(h.checked, R"(files: \["/etc/prometheus/\.[0-9a-f]+\.tavi-monitoring\.targets\.yml"\])"))
      << h.checked;

  const std::string& report = result.Report;
  for (const char* header : {"node-exporter: configure", "prometheus: configure", "grafana: configure"}) {
    EXPECT_EQ(Count(report, std::string("== ") + header + " ==\n"), 1u) << header << "\n" << report;
  }
  EXPECT_LT(report.find("== node-exporter"), report.find("== prometheus"));
  EXPECT_LT(report.find("== prometheus"), report.find("== grafana"));

  const std::string node = SectionOf(report, "node-exporter: configure");
  EXPECT_NE(node.find("would create directory /var/lib/node_exporter\n"), std::string::npos) << node;
  EXPECT_NE(node.find("--- a/lib/systemd/system/node-exporter.service\n"
                      "+++ b/lib/systemd/system/node-exporter.service\n"),
            std::string::npos)
      << node;
  EXPECT_NE(node.find("\n-ExecStart=/usr/bin/node-exporter\n+ExecStart=/usr/bin/node-exporter --collector."),
            std::string::npos)
      << node;
  EXPECT_NE(node.find("--- /dev/null\n+++ b/etc/systemd/system/getmetrics.service\n"), std::string::npos) << node;
  EXPECT_NE(node.find("would run: systemctl daemon-reload\n"
                      "would run: systemctl enable timer@getmetrics.timer\n"
                      "would run: systemctl start timer@getmetrics.timer\n"
                      "would run: systemctl restart node-exporter.service\n"),
            std::string::npos)
      << node;

  const std::string prometheus = SectionOf(report, "prometheus: configure");
  EXPECT_NE(prometheus.find("--- a/etc/prometheus/prometheus.yml\n+++ b/etc/prometheus/prometheus.yml\n"),
            std::string::npos)
      << prometheus;
  EXPECT_NE(prometheus.find("\n+  - job_name: \"tavi-nodes\"\n"), std::string::npos) << prometheus;
  EXPECT_NE(prometheus.find("would create directory /etc/prometheus/.tavi-monitoring\n"), std::string::npos) << prometheus;
  EXPECT_NE(prometheus.find("--- /dev/null\n+++ b/etc/prometheus/tavi-monitoring.targets.yml\n"), std::string::npos)
      << prometheus;
  EXPECT_NE(prometheus.find("\n+    job: \"node_7\"\n"), std::string::npos) << prometheus;
  EXPECT_TRUE(prometheus.ends_with("would run: systemctl reload prometheus\n")) << prometheus;

  const std::string grafana = SectionOf(report, "grafana: configure");
  EXPECT_NE(grafana.find("+++ b/var/lib/grafana/dashboards/DetailedNodesMetrics.json\n"), std::string::npos) << grafana;
  EXPECT_NE(grafana.find("\n+<div>Loading Monitoring System Debian</div>\n"), std::string::npos) << grafana;
  EXPECT_NE(grafana.find("would run: chown -R grafana: '/var/lib/grafana'\n"), std::string::npos) << grafana;
  EXPECT_NE(grafana.find("would run: systemctl enable grafana.service\n"), std::string::npos) << grafana;
  EXPECT_TRUE(grafana.ends_with("would run: systemctl restart grafana.service\n")) << grafana;
  // The run's own temporaries are no change of the host.
  EXPECT_EQ(report.find("/tmp/"), std::string::npos) << report;
}

}  // namespace

namespace {

// What the run kept below the backup root, in the order it kept them: the path and, for a
// file, its content then.
struct TBackup {
  std::string Path;
  std::optional<std::string> Data;
};
std::vector<TBackup> Backups(const platform::TMemoryDisk& disk) {
  const RE2 copy(RE2::QuoteMeta(platform::kBackupRoot) + R"((/.*)\.[0-9]{8}T[0-9]{6}Z(?:\.[0-9]+)?)");
  std::vector<TBackup> kept;
  for (const std::string& path : disk.Changes()) {
    std::string original;
    if (RE2::FullMatch(path, copy, &original)) kept.push_back({original, disk.Get(path)});
  }
  return kept;
}

std::vector<std::string> BackedUp(const platform::TMemoryDisk& disk) {
  std::vector<std::string> paths;
  for (const auto& backup : Backups(disk)) paths.push_back(backup.Path);
  return paths;
}

// Whatever a run replaces or removes with data in it is kept first, once per path; Grafana's web
// files are not among them.
TEST(RunBackups, WhatTheSectionsReplaceOrRemoveIsKept) {
  struct Case {
    const char* name;
    std::string configure, unconfigure;
    Strings kept;
  };
  const Case cases[] = {
      {"configure", "npg", "",
       {"/lib/systemd/system/node-exporter.service", "/etc/systemd/system/getmetrics.service", kPrometheusConfig,
        "/etc/grafana/provisioning/datasources/tavi.yaml", "/var/lib/grafana/dashboards/DetailedNodesMetrics.json"}},
      {"unconfigure", "", "npg",
       {"/lib/systemd/system/node-exporter.service", "/etc/systemd/system/getmetrics.service", "/var/lib/node_exporter",
        kPrometheusConfig, "/var/lib/grafana/dashboards/DetailedNodesMetrics.json",
        "/etc/grafana/provisioning/datasources/tavi.yaml"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    THost h;
    h.disk.Put("/lib/systemd/system/node-exporter.service",
               "[Service]\nExecStart=/usr/bin/node-exporter --collector.textfile.directory=/x\n");
    h.disk.Put("/etc/systemd/system/getmetrics.service", "an older service\n");
    h.disk.Put("/var/lib/node_exporter/other-tool.prom", "metric 1\n");
    h.disk.Put(kPrometheusConfig, "scrape_configs:\nremote_write:\n  - url: http://archive\n");
    h.disk.Put("/etc/grafana/provisioning/datasources/tavi.yaml", "edited by hand\n");
    h.disk.Put("/var/lib/grafana/dashboards/DetailedNodesMetrics.json", "{\"title\": \"older\"}\n");
    TOptions options = Options(c.configure);
    options.Unconfigure = c.unconfigure;
    ASSERT_EQ(h.Run(options).ExitStatus, 0);
    EXPECT_EQ(BackedUp(h.disk), c.kept);
    // The file as the administrator had it, not as a step of this run left it.
    for (const auto& backup : Backups(h.disk)) {
      if (backup.Path == kPrometheusConfig) {
        EXPECT_EQ(backup.Data, "scrape_configs:\nremote_write:\n  - url: http://archive\n");
      }
    }
  }
}

TEST(RunBackups, CheckModeKeepsNothingAndSaysWhatItWouldKeep) {
  THost h;
  h.disk.Put(kPrometheusConfig, "scrape_configs:\nremote_write:\n  - url: http://archive\n");
  TOptions options = Options("");
  options.Unconfigure = "p";
  options.Diff = true;
  const TRunResult result = h.Run(options);
  ASSERT_EQ(result.ExitStatus, 0);
  EXPECT_TRUE(Backups(h.disk).empty());
  EXPECT_TRUE(result.Report.starts_with("== prometheus: unconfigure ==\nwould back up " + kPrometheusConfig + "\n"))
      << result.Report;
}

}  // namespace
