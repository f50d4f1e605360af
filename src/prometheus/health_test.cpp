#include "src/prometheus/health.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "src/prometheus/questions.h"
#include "src/status/http_json.h"
#include "src/status/keep.h"
#include "src/status/render.h"
#include "testing/fake_http.h"
#include "testing/memory_disk.h"
#include "testing/recording_commands.h"

namespace prometheus {
namespace {

using nlohmann::json;
using status::CheckState;
using status::TCheck;

const std::string kProm = "http://127.0.0.1:9090";

std::string Api(const std::string& data) { return R"({"status":"success","data":)" + data + "}"; }

std::string Nested(size_t depth) { return std::string(depth, '[') + std::string(depth, ']'); }

// A ready Prometheus whose every answer is empty, on a host with its unit.
struct THost {
  platform::TMemoryDisk disk;
  platform::TRecordingCommands commands;
  platform::TFakeHttp http;

  THost() {
    disk.Put("/lib/systemd/system/prometheus.service", "[Service]\n");
    http.Answer(kProm + kReadyPath, "Prometheus Server is Ready.\n");
    http.Answer(kProm + kRuntimePath, Api(R"({"reloadConfigSuccess": true})"));
    http.Answer(kProm + kTargetsPath, Api(R"({"activeTargets": []})"));
    http.Answer(kProm + kRulesPath, Api(R"({"groups": []})"));
    http.Answer(kProm + kAlertsPath, Api(R"({"alerts": []})"));
    http.Answer(kProm + kAlertmanagersPath, Api(R"({"activeAlertmanagers": [], "droppedAlertmanagers": []})"));
  }

  status::TSection Check() {
    status::TStatusHost host{disk, commands, http, 1700000000};
    return PrometheusHealth(host);
  }
};

const TCheck& Find(const status::TSection& section, const std::string& id) {
  for (const TCheck& check : section.Checks)
    if (check.Id == id) return check;
  throw std::runtime_error("no check " + id);
}

// Whatever a listener on Prometheus's port answers, each check fails with the reason and the
// report is made: nesting is refused at 64 levels (a document of 200,000 levels, copied or
// printed, would overflow the stack), and an answer larger than what its question takes is
// not read past its bound.
TEST(PrometheusHealth, HostileAnswersFailTheirCheckWithTheReason) {
  const std::string deepLabels = Api(R"({"alerts": [{"state": "firing", "labels": {"alertname": "X", "deep": )" +
                                     Nested(200000) + "}}]}");
  const std::string padding = std::string(kTargetsAtMost, ' ');
  struct Case {
    const char* name;
    std::string path, body, id, why;
    long status = 200;
  };
  const Case cases[] = {
      {"deep targets", kTargetsPath, Api(Nested(200000)), "targets", "the answer is nested deeper than 64 levels"},
      {"deep labels of an alert", kAlertsPath, deepLabels, "alerts", "the answer is nested deeper than 64 levels"},
      {"deep rules", kRulesPath, Api(Nested(65)), "rules", "the answer is nested deeper than 64 levels"},
      {"deep runtime state", kRuntimePath, Api(Nested(1000)), "config", "the answer is nested deeper than 64 levels"},
      {"deep Alertmanagers", kAlertmanagersPath, Api(Nested(200000)), "alertmanagers", "the answer is nested deeper than 64 levels"},
      {"targets too large", kTargetsPath, Api(R"({"activeTargets": []})") + padding, "targets",
       "answer larger than " + std::to_string(kTargetsAtMost) + " bytes"},
      {"alerts too large", kAlertsPath, Api(R"({"alerts": [)" + padding + "]}"), "alerts",
       "answer larger than " + std::to_string(kAlertsAtMost) + " bytes"},
      {"runtime state too large", kRuntimePath, Api(std::string(kRuntimeAtMost, ' ') + "{}"), "config",
       "answer larger than " + std::to_string(kRuntimeAtMost) + " bytes"},
      {"no JSON", kRulesPath, "<html>", "rules", "the answer is no JSON"},
      {"Prometheus's refusal", kTargetsPath, R"({"status": "error", "error": "too busy"})", "targets",
       "HTTP 503: too busy", 503},
      {"no data", kAlertsPath, R"({"status": "success"})", "alerts", "no data in the answer"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    THost h;
    h.http.Answer(kProm + c.path, c.body, c.status);
    status::TReport report{{h.Check()}};
    const TCheck& check = Find(report.Sections[0], c.id);
    EXPECT_EQ(check.State, CheckState::Fail);
    EXPECT_NE(check.Text.find(kProm + c.path + ": " + c.why), std::string::npos) << check.Text;
    EXPECT_NE(status::RenderText(report, false).find(c.why), std::string::npos);
    EXPECT_NE(status::RenderJson(std::move(report)).find(c.why), std::string::npos);
  }
}

json DownTarget(size_t i, const std::string& error = "connection refused") {
  return {{"labels", {{"job", "node_" + std::to_string(i)}, {"instance", "10.1.0." + std::to_string(i) + ":9100"}}},
          {"health", "down"},
          {"lastError", error}};
}

// Counts stay exact however long the answer; what is kept of it (the lists of the JSON form,
// the lines, a text, a label set) stops at its bound.
TEST(PrometheusHealth, WhatIsKeptOfAnAnswerIsBounded) {
  THost h;
  h.http.PieceSize = 1 << 16;
  const size_t many = status::kListedAtMost + 5000;
  json targets = json::array();
  targets.push_back(DownTarget(0, std::string(100000, 'e')));
  for (size_t i = 1; i < many; ++i) targets.push_back(DownTarget(i));
  h.http.Answer(kProm + kTargetsPath, Api(json{{"activeTargets", targets}}.dump()));
  json labels = {{"alertname", "Huge"}, {"severity", "critical"}};
  for (int i = 0; i < 1000; ++i) labels["label_" + std::to_string(i)] = "value";
  h.http.Answer(kProm + kAlertsPath, Api(json{{"alerts", {{{"state", "firing"}, {"labels", labels}}}}}.dump()));

  const status::TSection section = h.Check();
  const TCheck& down = Find(section, "targets");
  EXPECT_EQ(down.Details["down"], many);
  EXPECT_EQ(down.Details["targets_down"].size(), status::kListedAtMost);
  EXPECT_EQ(down.Details["targets_down_omitted"], many - status::kListedAtMost);
  EXPECT_EQ(down.Details["jobs"].size(), status::kListedAtMost);
  EXPECT_EQ(down.Details["jobs_omitted"], many - status::kListedAtMost);
  EXPECT_EQ(down.Text, "targets in " + std::to_string(status::kListedAtMost) + "+ jobs: 0 up, " + std::to_string(many) + " down");
  EXPECT_EQ(down.Lines.size(), status::kLinesShown);
  EXPECT_EQ(down.Lines.size() + down.MoreLines, many);
  EXPECT_EQ(down.Details["targets_down"][0]["last_error"], std::string(status::kTextAtMost, 'e'));

  const TCheck& alerts = Find(section, "alerts");
  EXPECT_EQ(alerts.State, CheckState::Fail);
  // Label names come sorted: the severity, past the bound, is kept all the same.
  EXPECT_EQ(alerts.Details["firing"][0]["labels"].size(), status::kLabelsAtMost + 1);
  EXPECT_EQ(alerts.Details["firing"][0]["severity"], "critical");
}

// When each down target was last up is asked by one query: of those targets' own history where
// few are down (their instances as a pattern that matches them alone), of all targets else.
TEST(PrometheusHealth, TheLookBackAsksForTheDownTargetsAlone) {
  struct Case {
    std::vector<std::string> instances;
    std::string query;  // a part of it
  };
  const Case cases[] = {
      {{"10.0.0.5:9100", "host.example:9100"}, "up{instance=~`10\\.0\\.0\\.5\\:9100|host\\.example\\:9100`} == 1)[6h:1m]))"},
      {{"odd`name:9100"}, "timestamp(up == 1)[6h:1m])) and on (job, instance) up == 0"},
      {std::vector<std::string>(101, "x"), "timestamp(up == 1)[6h:1m])) and on (job, instance) up == 0"},
  };
  for (const Case& c : cases) {
    THost h;
    json targets = json::array();
    for (size_t i = 0; i < c.instances.size(); ++i) {
      targets.push_back({{"labels", {{"job", "node_" + std::to_string(i)}, {"instance", c.instances[i]}}}, {"health", "down"}});
    }
    h.http.Answer(kProm + kTargetsPath, Api(json{{"activeTargets", targets}}.dump()));
    h.http.Answer(kProm + kQueryPath, Api(R"({"resultType": "vector", "result": []})"));
    h.Check();
    const std::string asked = h.http.Asked().back();
    ASSERT_TRUE(asked.starts_with(kProm + kQueryPath)) << asked;
    EXPECT_NE(asked.find(status::QueryEscape(c.query)), std::string::npos) << asked;
  }
}

}  // namespace
}  // namespace prometheus
