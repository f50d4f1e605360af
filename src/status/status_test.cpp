#include "src/status/status.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "testing/fake_http.h"
#include "testing/results.h"
#include "testing/memory_disk.h"
#include "testing/recording_commands.h"
#include "src/status/render.h"

namespace status {
namespace {

using nlohmann::json;

constexpr char kProm[] = "http://127.0.0.1:9090";
const std::string kDatasourceQuery = "http://localhost:9090/api/v1/query?query=vector%281%29";
constexpr char kMetricsUrl[] = "http://127.0.0.1:9100/metrics";
constexpr double kNow = 1700000000;

std::string Metrics(const std::string& systemd = "1", double fileAge = 20) {
  return "# HELP node_exporter_build_info A metric with a constant '1' value.\n"
         "# TYPE node_exporter_build_info gauge\n"
         "node_exporter_build_info{branch=\"\",goversion=\"go1.19\",revision=\"\",version=\"1.5.0\"} 1\n"
         "node_scrape_collector_success{collector=\"cpu\"} 1\n"
         "node_scrape_collector_success{collector=\"systemd\"} " + systemd + "\n"
         "node_scrape_collector_success{collector=\"textfile\"} 1\n"
         "node_textfile_mtime_seconds{file=\"/var/lib/node_exporter/getmetrics.prom\"} " +
         std::to_string(kNow - fileAge) + "\n"
         "node_textfile_scrape_error 0\n"
         "node_time_seconds " + std::to_string(kNow) + "\n";
}

json Target(const std::string& job, const std::string& instance, const std::string& health,
            const std::string& error = "") {
  return {{"labels", {{"job", job}, {"instance", instance}}},
          {"scrapeUrl", "http://" + instance + "/metrics"},
          {"health", health},
          {"lastError", error},
          {"lastScrape", "2023-11-14T22:13:00Z"}};
}

std::string Api(const json& data) { return json{{"status", "success"}, {"data", data}}.dump(); }

json RuleGroup(const std::string& health) {
  return {{"name", "tavi-monitoring"},
          {"file", "/etc/prometheus/tavi-monitoring.rules.yml"},
          {"rules", {{{"name", "NodeDown"}, {"health", "ok"}, {"type", "alerting"}},
                     {{"name", "DiskFull"}, {"health", health}, {"type", "alerting"},
                      {"lastError", health == "ok" ? "" : "bad query"}}}}};
}

json Alert(const std::string& name, const std::string& severity, const std::string& state = "firing") {
  return {{"labels", {{"alertname", name}, {"severity", severity}, {"instance", "10.0.0.5:9100"}}},
          {"state", state},
          {"activeAt", "2023-11-14T22:00:00Z"}};
}

// A host where the whole stack is installed, configured and working.
struct THost {
  platform::TMemoryDisk disk;
  platform::TRecordingCommands commands;
  platform::TFakeHttp http;

  THost() {
    for (const char* unit : {"node-exporter.service", "prometheus.service", "grafana.service"})
      disk.Put(std::string("/lib/systemd/system/") + unit, "[Service]\nExecStart=/usr/bin/x\n");
    disk.Put("/etc/grafana/provisioning/datasources/tavi.yaml",
             "\napiVersion: 1\n\ndatasources:\n  - name: 'Prometheus'\n    type: prometheus\n"
             "    access: proxy\n    url: http://localhost:9090\n");
    disk.Put("/var/lib/grafana/dashboards/AveragedNodesMetrics.json", R"({"title": "a", "panels": []})");
    disk.Put("/var/lib/grafana/dashboards/DetailedNodesMetrics.json", R"({"title": "d", "panels": [{"id": 1}]})");
    http.Answer(kMetricsUrl, Metrics());
    http.Answer(std::string(kProm) + "/-/ready", "Prometheus Server is Ready.\n");
    http.Answer(std::string(kProm) + "/api/v1/status/runtimeinfo",
                Api({{"reloadConfigSuccess", true}, {"lastConfigTime", "2023-11-14T22:00:00Z"}}));
    Targets({Target("prometheus", "localhost:9090", "up"), Target("node_5", "10.0.0.5:9100", "up"),
             Target("node_7", "10.0.0.7:9100", "up")});
    http.Answer(std::string(kProm) + "/api/v1/rules", Api({{"groups", json::array()}}));
    http.Answer(std::string(kProm) + "/api/v1/alerts", Api({{"alerts", json::array()}}));
    http.Answer(std::string(kProm) + "/api/v1/alertmanagers",
                Api({{"activeAlertmanagers", json::array()}, {"droppedAlertmanagers", json::array()}}));
    http.Answer("http://127.0.0.1:3000/api/health", R"({"commit": "x", "database": "ok", "version": "9.5.2"})");
    http.Answer(kDatasourceQuery, Api({{"resultType", "vector"}, {"result", json::array()}}));
  }

  void Targets(const json& targets) {
    http.Answer(std::string(kProm) + "/api/v1/targets?state=active",
                Api({{"activeTargets", targets}, {"droppedTargets", json::array()}}));
  }

  TReport Check() {
    TStatusHost host{disk, commands, http, kNow};
    return CheckStack(host, TOptions{});
  }
};

const TCheck* Find(const TReport& report, const std::string& section, const std::string& id) {
  for (const TSection& s : report.Sections) {
    if (s.Id != section) continue;
    for (const TCheck& c : s.Checks)
      if (c.Id == id) return &c;
  }
  return nullptr;
}

TEST(Status, HealthyHostIsAllOkAndExitsZero) {
  THost host;
  const TReport report = host.Check();
  for (const TSection& section : report.Sections) {
    EXPECT_TRUE(section.Installed) << section.Id;
    for (const TCheck& check : section.Checks) {
      SCOPED_TRACE(section.Id + "/" + check.Id + ": " + check.Text);
      // No rule group and no Alertmanager yet: those are not applicable, not failures.
      const bool notApplicable = check.Id == "rules" || check.Id == "alertmanagers" || check.Id == "notifications";
      EXPECT_EQ(check.State, notApplicable ? CheckState::Skip : CheckState::Ok);
    }
  }
  EXPECT_EQ(StatusExit(report), 0);
  // Nothing but questions: no systemctl action, and only loopback asked.
  EXPECT_TRUE(host.commands.Actions().empty());
  for (const std::string& url : host.http.Asked()) EXPECT_TRUE(platform::IsLoopbackUrl(url)) << url;
  EXPECT_TRUE(host.http.Given().empty());
  // Targets are all up, so the look-back query for down targets is not asked.
  for (const std::string& url : host.http.Asked()) EXPECT_NE(url.find(std::string(kProm) + "/api/v1/query"), 0u);
}

struct TStateCase {
  const char* name;
  std::function<void(THost&)> change;
  const char* section;
  const char* id;
  CheckState state;
  int exit;
  const char* textHas = "";
};

// Each fault shows in its own check with its state, and the exit status follows the worst.
TEST(Status, EachFaultHasItsStateAndExitStatus) {
  const TStateCase cases[] = {
      {"exporter stopped", [](THost& h) { h.commands.Fail("systemctl is-active node-exporter.service"); },
       "node-exporter", "unit", CheckState::Fail, 3, "node-exporter.service is not running"},
      {"exporter not enabled", [](THost& h) { h.commands.Fail("systemctl is-enabled node-exporter.service"); },
       "node-exporter", "unit", CheckState::Warn, 1, "not enabled"},
      {"timer stopped", [](THost& h) { h.commands.Fail("systemctl is-active timer@getmetrics.timer"); },
       "node-exporter", "timer", CheckState::Fail, 3, "timer@getmetrics.timer"},
      {"exporter silent", [](THost& h) { h.http.Fail(kMetricsUrl, "Connection refused"); },
       "node-exporter", "metrics", CheckState::Fail, 3, "Connection refused"},
      {"exporter answers something else", [](THost& h) { h.http.Answer(kMetricsUrl, "up 1\n"); },
       "node-exporter", "metrics", CheckState::Fail, 3, "node_exporter_build_info"},
      {"systemd collector failing", [](THost& h) { h.http.Answer(kMetricsUrl, Metrics("0")); },
       "node-exporter", "collectors", CheckState::Warn, 1, "systemd"},
      {"metrics older than three periods", [](THost& h) { h.http.Answer(kMetricsUrl, Metrics("1", 181)); },
       "node-exporter", "textfile_metrics", CheckState::Warn, 1, "stale"},
      {"metrics within three periods", [](THost& h) { h.http.Answer(kMetricsUrl, Metrics("1", 179)); },
       "node-exporter", "textfile_metrics", CheckState::Ok, 0, "fresh"},
      {"prometheus stopped", [](THost& h) { h.commands.Fail("systemctl is-active prometheus"); },
       "prometheus", "unit", CheckState::Fail, 3, "prometheus is not running"},
      {"prometheus unreachable", [](THost& h) { h.http.Fail(std::string(kProm) + "/-/ready", "Connection refused"); },
       "prometheus", "ready", CheckState::Fail, 3, "Connection refused"},
      {"prometheus starting", [](THost& h) { h.http.Answer(std::string(kProm) + "/-/ready", "not ready", 503); },
       "prometheus", "ready", CheckState::Fail, 3, "HTTP 503"},
      {"reload failed",
       [](THost& h) {
         h.http.Answer(std::string(kProm) + "/api/v1/status/runtimeinfo", Api({{"reloadConfigSuccess", false}}));
       },
       "prometheus", "config", CheckState::Warn, 1, "failed"},
      {"a target down",
       [](THost& h) { h.Targets({Target("node_5", "10.0.0.5:9100", "up"), Target("node_7", "10.0.0.7:9100", "down", "connection refused")}); },
       "prometheus", "targets", CheckState::Warn, 1, "1 up, 1 down"},
      {"no targets at all", [](THost& h) { h.Targets(json::array()); }, "prometheus", "targets", CheckState::Warn, 1,
       "no scrape targets"},
      {"rule group healthy",
       [](THost& h) { h.http.Answer(std::string(kProm) + "/api/v1/rules", Api({{"groups", {RuleGroup("ok")}}})); },
       "prometheus", "rules", CheckState::Ok, 0, "(2)"},
      {"a rule failing",
       [](THost& h) { h.http.Answer(std::string(kProm) + "/api/v1/rules", Api({{"groups", {RuleGroup("err")}}})); },
       "prometheus", "rules", CheckState::Warn, 1, "1 alert rules"},
      // Rules just loaded have not been evaluated yet: nothing is wrong with them.
      {"rule group not evaluated yet",
       [](THost& h) { h.http.Answer(std::string(kProm) + "/api/v1/rules", Api({{"groups", {RuleGroup("unknown")}}})); },
       "prometheus", "rules", CheckState::Ok, 0, "1 not evaluated yet"},
      {"a warning alert firing",
       [](THost& h) {
         h.http.Answer(std::string(kProm) + "/api/v1/alerts",
                       Api({{"alerts", {Alert("DiskFull", "warning"), Alert("NodeDown", "critical", "pending")}}}));
       },
       "prometheus", "alerts", CheckState::Warn, 1, "1 alerts firing"},
      // The tool's watchdog always fires and says nothing is wrong; another rule of that name does.
      {"only the tool's watchdog firing",
       [](THost& h) {
         json watchdog = Alert("Watchdog", "none");
         watchdog["labels"]["origin"] = "tavi-monitoring";
         h.http.Answer(std::string(kProm) + "/api/v1/alerts", Api({{"alerts", {watchdog}}}));
       },
       "prometheus", "alerts", CheckState::Ok, 0, "no alerts firing"},
      {"a watchdog of the administrator's firing",
       [](THost& h) { h.http.Answer(std::string(kProm) + "/api/v1/alerts", Api({{"alerts", {Alert("Watchdog", "none")}}})); },
       "prometheus", "alerts", CheckState::Warn, 1, "1 alerts firing"},
      {"a critical alert firing",
       [](THost& h) {
         h.http.Answer(std::string(kProm) + "/api/v1/alerts", Api({{"alerts", {Alert("NodeDown", "critical")}}}));
       },
       "prometheus", "alerts", CheckState::Fail, 3, "critical"},
      {"alertmanager on loopback not answering",
       [](THost& h) {
         h.http.Answer(std::string(kProm) + "/api/v1/rules", Api({{"groups", {RuleGroup("ok")}}}));
         h.http.Answer(std::string(kProm) + "/api/v1/alertmanagers",
                       Api({{"activeAlertmanagers", {{{"url", "http://127.0.0.1:9093/api/v2/alerts"}}}},
                            {"droppedAlertmanagers", json::array()}}));
       },
       "prometheus", "alertmanagers", CheckState::Warn, 1, "1 of 1"},
      {"alertmanager not answering, but no alert rules to send",
       [](THost& h) {
         h.http.Answer(std::string(kProm) + "/api/v1/alertmanagers",
                       Api({{"activeAlertmanagers", {{{"url", "http://localhost:9093/api/v2/alerts"}}}},
                            {"droppedAlertmanagers", json::array()}}));
       },
       "prometheus", "alertmanagers", CheckState::Skip, 0, "no alert rules"},
      {"alertmanager on loopback ready",
       [](THost& h) {
         h.http.Answer(std::string(kProm) + "/api/v1/alertmanagers",
                       Api({{"activeAlertmanagers", {{{"url", "http://127.0.0.1:9093/api/v2/alerts"}}}},
                            {"droppedAlertmanagers", json::array()}}));
         h.http.Answer("http://127.0.0.1:9093/-/ready", "OK");
       },
       "prometheus", "alertmanagers", CheckState::Ok, 0, "1 Alertmanagers active"},
      // A masked Alertmanager is the administrator's no: its silence is no fault.
      {"alertmanager masked",
       [](THost& h) {
         h.http.Answer(std::string(kProm) + "/api/v1/rules", Api({{"groups", {RuleGroup("ok")}}}));
         h.http.Answer(std::string(kProm) + "/api/v1/alertmanagers",
                       Api({{"activeAlertmanagers", {{{"url", "http://localhost:9093/api/v2/alerts"}}}},
                            {"droppedAlertmanagers", json::array()}}));
         h.commands.On("systemctl show -p LoadState,FragmentPath,DropInPaths,EnvironmentFiles,ExecStart "
                       "prometheus-alertmanager",
                       [](const platform::TCommand&) {
                         return platform::TOutcome{
                             "LoadState=masked\nFragmentPath=/etc/systemd/system/prometheus-alertmanager.service\n"};
                       });
       },
       "prometheus", "alertmanagers", CheckState::Skip, 0,
       "Alertmanager is masked: it is left as it is, and alerts are not delivered: "
       "/etc/systemd/system/prometheus-alertmanager.service"},
      {"grafana stopped", [](THost& h) { h.commands.Fail("systemctl is-active grafana.service"); },
       "grafana", "unit", CheckState::Fail, 3, "grafana.service"},
      {"grafana database failing",
       [](THost& h) { h.http.Answer("http://127.0.0.1:3000/api/health", R"({"database": "failing"})", 503); },
       "grafana", "health", CheckState::Fail, 3, "HTTP 503"},
      {"grafana database not ok",
       [](THost& h) { h.http.Answer("http://127.0.0.1:3000/api/health", R"({"database": "failing"})"); },
       "grafana", "health", CheckState::Fail, 3, "database failing"},
      {"grafana silent", [](THost& h) { h.http.Fail("http://127.0.0.1:3000/api/health", "Operation timed out"); },
       "grafana", "health", CheckState::Fail, 3, "timed out"},
      {"broken dashboard",
       [](THost& h) { h.disk.Put("/var/lib/grafana/dashboards/DetailedNodesMetrics.json", "{\"panels\": ["); },
       "grafana", "dashboard_detailed", CheckState::Fail, 3, "/var/lib/grafana/dashboards/DetailedNodesMetrics.json"},
      {"dashboard that is no dashboard",
       [](THost& h) { h.disk.Put("/var/lib/grafana/dashboards/AveragedNodesMetrics.json", "[1, 2]"); },
       "grafana", "dashboard_averaged", CheckState::Fail, 3, "AveragedNodesMetrics.json"},
      {"dashboard missing",
       [](THost& h) { EXPECT_TRUE(platform::Ok(h.disk.RemoveAll("/var/lib/grafana/dashboards/AveragedNodesMetrics.json"))); },
       "grafana", "dashboard_averaged", CheckState::Fail, 3, "missing"},
      {"data source file missing",
       [](THost& h) { EXPECT_TRUE(platform::Ok(h.disk.RemoveAll("/etc/grafana/provisioning/datasources/tavi.yaml"))); },
       "grafana", "datasource_file", CheckState::Fail, 3, "tavi.yaml"},
      {"data source file broken",
       [](THost& h) { h.disk.Put("/etc/grafana/provisioning/datasources/tavi.yaml", "datasources: [\n"); },
       "grafana", "datasource_file", CheckState::Fail, 3, "YAML"},
      {"data source not answering", [](THost& h) { h.http.Fail(kDatasourceQuery, "Connection refused"); },
       "grafana", "datasource", CheckState::Fail, 3, "does not answer as Prometheus"},
      {"data source answering something else", [](THost& h) { h.http.Answer(kDatasourceQuery, "<html>"); },
       "grafana", "datasource", CheckState::Fail, 3, "no JSON"},
      // The central store -datasource gave: asked where it is, and only there.
      {"data source elsewhere",
       [](THost& h) {
         h.disk.Put("/etc/grafana/provisioning/datasources/tavi.yaml",
                    "datasources:\n  - name: P\n    type: prometheus\n    url: http://10.1.1.1:8428/\n");
         h.http.Answer("http://10.1.1.1:8428/api/v1/query?query=vector%281%29", Api({{"result", json::array()}}));
       },
       "grafana", "datasource", CheckState::Ok, 0, "http://10.1.1.1:8428/ answers as Prometheus"},
      {"data source elsewhere not answering",
       [](THost& h) {
         h.disk.Put("/etc/grafana/provisioning/datasources/tavi.yaml",
                    "datasources:\n  - name: P\n    type: prometheus\n    url: http://10.1.1.1:8428\n");
       },
       "grafana", "datasource", CheckState::Fail, 3, "10.1.1.1:8428/api/v1/query"},
      {"grafana not installed", [](THost& h) { EXPECT_TRUE(platform::Ok(h.disk.RemoveAll("/lib/systemd/system/grafana.service"))); },
       "grafana", "installed", CheckState::Skip, 0, "not installed"},
      {"grafana under its own package's name",
       [](THost& h) {
         EXPECT_TRUE(platform::Ok(h.disk.RemoveAll("/lib/systemd/system/grafana.service")));
         h.disk.Put("/lib/systemd/system/grafana-server.service", "[Service]\n");
       },
       "grafana", "unit", CheckState::Ok, 0, "grafana-server.service"},
  };
  for (const TStateCase& c : cases) {
    SCOPED_TRACE(c.name);
    THost host;
    c.change(host);
    const TReport report = host.Check();
    const TCheck* check = Find(report, c.section, c.id);
    ASSERT_NE(check, nullptr);
    EXPECT_EQ(StateName(check->State), std::string(StateName(c.state)));
    EXPECT_NE(check->Text.find(c.textHas), std::string::npos) << check->Text;
    EXPECT_EQ(StatusExit(report), c.exit);
    // Only a data source elsewhere is asked beyond loopback, and only at its own address.
    for (const std::string& url : host.http.Given()) EXPECT_EQ(url.rfind("http://10.1.1.1:8428/api/v1/query?", 0), 0u) << url;
  }
}

// With Debian's Alertmanager installed: its configuration, metrics and journal tell whom the tool's
// alerts reach and whether they arrived, also while Prometheus is down.
TEST(Status, NotificationsAsAlertmanagersFilesMetricsAndJournalTell) {
  const char* tool = "route:\n  receiver: tavi-monitoring\nreceivers:\n  - name: tavi-monitoring\n"
                     "    email_configs:\n      - to: root@localhost\n";
  const std::string failure =
      "ts=2023-11-14T22:10:00Z level=warn component=dispatcher receiver=tavi-monitoring integration=email[0] "
      "msg=\"Notify attempt failed, will retry later\" err=\"connection refused\"\n";
  struct TCase {
    const char* name;
    std::string config, journal;
    bool prometheusDown;
    CheckState state;
    const char* text;
  };
  const TCase cases[] = {
      {"the example's placeholders", "route:\n  receiver: x\nreceivers:\n  - name: x\n    email_configs:\n"
                                     "      - to: team-X+alerts@example.org\n", "", false, CheckState::Warn,
       "only the example's placeholder addresses"},
      {"the tool's receiver failing", tool, failure, false, CheckState::Fail, "1 integrations failed"},
      {"the tool's receiver working", tool, "", false, CheckState::Ok, "reach 1 integrations"},
      {"the tool's receiver failing, Prometheus down", tool, failure, true, CheckState::Fail, "1 integrations failed"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    THost host;
    host.disk.Put("/lib/systemd/system/prometheus-alertmanager.service", "[Service]\n");
    host.disk.Put("/etc/prometheus/alertmanager.yml", c.config);
    host.commands.On("journalctl", [&](const platform::TCommand&) { return platform::TOutcome{c.journal}; });
    host.http.Answer("http://127.0.0.1:9093/metrics", "alertmanager_notifications_failed_total{integration=\"email\"} 0\n");
    if (c.prometheusDown) host.http.Fail(std::string(kProm) + "/-/ready", "Connection refused");
    const TReport report = host.Check();
    const TCheck* check = Find(report, "prometheus", "notifications");
    ASSERT_NE(check, nullptr);
    EXPECT_EQ(check->State, c.state);
    EXPECT_NE(check->Text.find(c.text), std::string::npos) << check->Text;
  }
}

// Prometheus is asked where its start line says it listens, also on an address of this host
// that is not loopback.
TEST(Status, PrometheusIsAskedWhereItListens) {
  THost host;
  host.commands.On("systemctl show -p LoadState,FragmentPath,DropInPaths,EnvironmentFiles,ExecStart prometheus",
                   [](const platform::TCommand&) {
                     return platform::TOutcome{
                         "LoadState=loaded\nEnvironmentFiles=/etc/default/prometheus (ignore_errors=no)\n"
                         "ExecStart={ path=/usr/bin/prometheus ; argv[]=/usr/bin/prometheus $ARGS ; ignore_errors=no }"};
                   });
  host.disk.Put("/etc/default/prometheus", "ARGS=\"--web.listen-address=10.214.0.1:9091\"\n");
  host.http.Fail(std::string(kProm) + "/-/ready", "Connection refused");
  host.http.Answer("http://10.214.0.1:9091/-/ready", "Prometheus Server is Ready.\n");
  const TReport report = host.Check();
  const TCheck* ready = Find(report, "prometheus", "ready");
  ASSERT_NE(ready, nullptr);
  EXPECT_EQ(ready->State, CheckState::Ok) << ready->Text;
  EXPECT_EQ(ready->Details.dump(), R"({"url":"http://10.214.0.1:9091/-/ready"})");
}

// Checks that need an answer that did not come are skipped, not failed a second time.
TEST(Status, ChecksBehindAMissingAnswerAreSkipped) {
  THost host;
  host.http.Fail(std::string(kProm) + "/-/ready", "Connection refused");
  host.http.Fail(kMetricsUrl, "Connection refused");
  const TReport report = host.Check();
  for (const auto& [section, id] : {std::pair{"prometheus", "targets"}, {"prometheus", "config"},
                                    {"prometheus", "alerts"}, {"node-exporter", "collectors"},
                                    {"node-exporter", "textfile_metrics"}}) {
    const TCheck* check = Find(report, section, id);
    ASSERT_NE(check, nullptr) << id;
    EXPECT_EQ(check->State, CheckState::Skip) << id;
  }
  const TCounts counts = Count(report);
  EXPECT_EQ(counts.Fail, 2);
  // Grafana's data source (localhost:9090) is a check of its own.
  for (const std::string& url : host.http.Asked()) EXPECT_NE(url.find(std::string(kProm) + "/api/v1/"), 0u) << url;
}

TEST(Status, DownTargetsAreNamedWithErrorAndSince) {
  THost host;
  host.Targets({Target("node_9", "10.0.0.9:9100", "down", "Get \"http://10.0.0.9:9100/metrics\": connection refused"),
                Target("node_5", "10.0.0.5:9100", "down", "context deadline exceeded"),
                Target("node_7", "10.0.0.7:9100", "up"), Target("node_8", "10.0.0.8:9100", "unknown")});
  // Only node_9 was up within the look-back.
  host.http.Answer(std::string(kProm) + "/api/v1/query",
                   Api({{"resultType", "vector"},
                        {"result", {{{"metric", {{"job", "node_9"}, {"instance", "10.0.0.9:9100"}}},
                                     {"value", {kNow, "1700000040"}}}}}}));
  const TReport report = host.Check();
  const TCheck* targets = Find(report, "prometheus", "targets");
  ASSERT_NE(targets, nullptr);
  EXPECT_EQ(targets->State, CheckState::Warn);
  EXPECT_EQ(targets->Text, "targets in 4 jobs: 1 up, 2 down, 1 not scraped yet");
  const json& down = targets->Details["targets_down"];
  ASSERT_EQ(down.size(), 2u);
  EXPECT_EQ(down[0]["job"], "node_5");  // in job order
  EXPECT_EQ(down[0]["last_error"], "context deadline exceeded");
  EXPECT_TRUE(down[0]["down_since"].is_null());
  EXPECT_EQ(down[1]["instance"], "10.0.0.9:9100");
  EXPECT_EQ(down[1]["down_since"], "2023-11-14T22:14:00Z");
  ASSERT_EQ(targets->Lines.size(), 2u);
  EXPECT_EQ(targets->Lines[0], "node_5 10.0.0.5:9100: context deadline exceeded (not up in the last 6h)");
  EXPECT_EQ(targets->Lines[1],
            "node_9 10.0.0.9:9100: Get \"http://10.0.0.9:9100/metrics\": connection refused "
            "(down since 2023-11-14T22:14:00Z)");
  // The look-back goes only to the down targets, in one question.
  int queries = 0;
  for (const std::string& url : host.http.Asked()) queries += url.rfind(std::string(kProm) + "/api/v1/query?query=", 0) == 0;
  EXPECT_EQ(queries, 1);
}

// The same report in both forms: JSON holds every check with the state the text shows.
TEST(Status, JsonHoldsTheSameStatesAsText) {
  THost host;
  host.Targets(json::array({Target("node_5", "10.0.0.5:9100", "down", "connection refused")}));
  host.commands.Fail("systemctl is-active grafana.service");
  const TReport report = host.Check();
  const json doc = json::parse(RenderJson(report));
  EXPECT_EQ(doc["schema"], 1);
  EXPECT_EQ(doc["state"], "fail");
  EXPECT_EQ(doc["counts"]["fail"], 1);
  EXPECT_EQ(doc["counts"]["warn"], 1);
  ASSERT_EQ(doc["sections"].size(), 3u);
  EXPECT_EQ(doc["sections"][1]["id"], "prometheus");
  EXPECT_EQ(doc["sections"][1]["state"], "warn");
  EXPECT_EQ(doc["sections"][2]["state"], "fail");
  const std::string text = RenderText(report, false);
  for (const json& section : doc["sections"]) {
    for (const json& check : section["checks"]) {
      const std::string line = "[" + check["state"].get<std::string>();
      EXPECT_NE(text.find(line), std::string::npos);
      EXPECT_NE(text.find(check["text"].get<std::string>()), std::string::npos) << check["text"];
    }
  }
  const json& targets = doc.at("sections").at(1).at("checks").at(3);
  EXPECT_EQ(targets.at("id"), "targets");
  EXPECT_EQ(targets.at("targets_down").at(0).at("instance"), "10.0.0.5:9100");
  EXPECT_EQ(targets.at("jobs").at(0), (json{{"job", "node_5"}, {"up", 0}, {"down", 1}, {"unknown", 0}}));
}

}  // namespace
}  // namespace status
