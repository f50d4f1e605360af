#include "src/prometheus/health.h"

#include <memory>
#include <string>
#include <vector>

#include "src/prometheus/address.h"
#include "src/prometheus/questions.h"
#include "src/prometheus/rules_health.h"
#include "src/prometheus/section.h"
#include "src/prometheus/targets_health.h"
#include "src/status/http_json.h"
#include "src/status/unit_check.h"
#include "utils/catalog.h"

namespace prometheus {

namespace {

using nlohmann::json;
using status::CheckState;
using status::InstalledUnit;
using status::TCheck;
using status::Text;
using status::TSection;
using status::TStatusHost;
using status::UnitCheck;

constexpr char kUnit[] = "prometheus";

// A Prometheus API question's data, or why there is none.
using TAnswer = platform::TResult<json>;

TCheck Failed(const char* id, const std::string& what, const platform::TError& err) {
  return {id, CheckState::Fail, what + ": " + err.Text()};
}

TCheck ConfigCheck(const TAnswer& answer) {
  if (!answer) return Failed("config", T("the configuration state cannot be read"), answer.error());
  const json& data = *answer;
  const auto success = data.is_object() ? data.find("reloadConfigSuccess") : data.end();
  const std::string at = Text(data, "lastConfigTime");
  if (success == data.end() || !success->is_boolean())
    return {"config", CheckState::Warn, T("Prometheus does not tell whether its configuration loaded")};
  TCheck check{"config", CheckState::Ok, T("the last configuration reload succeeded")};
  if (!success->get<bool>()) {
    check.State = CheckState::Warn;
    check.Text = T("the last configuration reload failed: Prometheus runs an earlier configuration");
  }
  check.Details = {{"reload_success", success->get<bool>()}, {"last_config_time", at}};
  return check;
}

// The URL's scheme, host and port: where an Alertmanager's own health path lies.
std::string Origin(const std::string& url) {
  const size_t scheme = url.find("://");
  if (scheme == std::string::npos) return url;
  return url.substr(0, url.find('/', scheme + 3));
}

// The active Alertmanagers of the answer, and how many were dropped.
struct TAlertmanagers {
  std::vector<std::string> Active;
  size_t Dropped = 0;
};

TAlertmanagers ListAlertmanagers(const json& data) {
  TAlertmanagers list;
  const json empty = json::array();
  auto items = [&](const char* key) -> const json& {
    return data.is_object() && data.contains(key) && data[key].is_array() ? data[key] : empty;
  };
  for (const json& am : items("activeAlertmanagers")) list.Active.push_back(Text(am, "url"));
  list.Dropped = items("droppedAlertmanagers").size();
  return list;
}

// Asks those on this host for readiness (at most kAskedAtMost of them; others are reported as
// Prometheus knows them); answering counts those ready or not asked.
json AskAlertmanagers(TStatusHost& host, const std::vector<std::string>& active, TCheck& check, size_t& answering) {
  constexpr size_t kAskedAtMost = 16;
  std::vector<platform::THttpQuestion> questions;
  for (const std::string& url : active) {
    if (platform::IsLoopbackUrl(url) && questions.size() < kAskedAtMost)
      questions.push_back({Origin(url) + kReadyPath, kReadyAtMost});
  }
  const auto readiness = host.Http.GetAll(questions);
  auto next = readiness.begin();
  json items = json::array();
  for (const std::string& url : active) {
    json item = {{"url", url}, {"ready", nullptr}};
    if (platform::IsLoopbackUrl(url) && next != readiness.end()) {
      const platform::TResult<platform::THttpResponse>& asked = *next++;
      const bool ready = asked && asked->Status == 200;
      item["ready"] = ready;
      if (!ready) status::AddLine(check, url + ": " + (!asked ? asked.error().Text() : "HTTP " + std::to_string(asked->Status)));
      answering += ready;
    } else {
      ++answering;
    }
    if (items.size() < status::kListedAtMost) items.push_back(std::move(item));
  }
  return items;
}

// alerting: the number of alerting rules; without any, an Alertmanager that does not answer
// misses nothing (Debian's own configuration names one on localhost:9093 that may not be there).
TCheck AlertmanagersCheck(TStatusHost& host, const TAnswer& answer, int alerting) {
  if (!answer) return Failed("alertmanagers", T("the Alertmanagers cannot be read"), answer.error());
  const TAlertmanagers list = ListAlertmanagers(*answer);
  const std::vector<std::string>& active = list.Active;
  if (active.empty() && list.Dropped == 0) return {"alertmanagers", CheckState::Skip, T("no Alertmanager configured")};
  TCheck check{"alertmanagers", CheckState::Ok, ""};
  size_t answering = 0;
  json items = AskAlertmanagers(host, active, check, answering);
  check.Details = {{"active", std::move(items)}, {"dropped", list.Dropped}};
  if (active.empty()) {
    check.State = CheckState::Warn;
    check.Text = T("Alertmanagers are configured, but none is active");
  } else if (answering < active.size()) {
    check.State = alerting > 0 ? CheckState::Warn : CheckState::Skip;
    check.Text = Tf("%s of %s Alertmanagers do not answer", std::to_string(active.size() - answering),
                    std::to_string(active.size())) +
                 (alerting > 0 ? "" : "; " + T("no alert rules send to them"));
  } else {
    check.Text = Tf("%s Alertmanagers active", std::to_string(active.size()));
  }
  return check;
}

// Every answer of the API questions asked side by side, each read as it streams.
struct TAnswers {
  TAnswer Runtime, Alertmanagers;
  TTargetsReader Targets;
  TRulesReader Rules;
  TAlertsReader Alerts;
  platform::TResult<> TargetsRead, RulesRead, AlertsRead;
};

void ReadAnswers(TStatusHost& host, const std::string& base, TAnswers& into) {
  const std::vector<platform::THttpQuestion> questions = {
      {base + kRuntimePath, kRuntimeAtMost}, {base + kTargetsPath, kTargetsAtMost}, {base + kRulesPath, kRulesAtMost},
      {base + kAlertsPath, kAlertsAtMost}, {base + kAlertmanagersPath, kAlertmanagersAtMost}};
  host.Http.Stream(questions, [&](size_t i, const platform::TResult<long>& status, platform::THttpBody& body) {
    const std::string& url = questions[i].Url;
    switch (i) {
      case 0: into.Runtime = status::PrometheusData(url, status, body); break;
      case 1: into.TargetsRead = status::ReadPrometheusAnswer(url, status, body, into.Targets); break;
      case 2: into.RulesRead = status::ReadPrometheusAnswer(url, status, body, into.Rules); break;
      case 3: into.AlertsRead = status::ReadPrometheusAnswer(url, status, body, into.Alerts); break;
      default: into.Alertmanagers = status::PrometheusData(url, status, body); break;
    }
  });
}

// The reader, where its answer was read.
template <typename TReader>
platform::TResult<TReader*> Read(const platform::TResult<>& read, TReader& reader) {
  if (!read) return platform::Fail(read.error());
  return &reader;
}

}  // namespace

TSection PrometheusHealth(TStatusHost& host) {
  TSection section{kSectionName, T("Prometheus")};
  const std::string base = PrometheusUrl(host.Disk);
  if (InstalledUnit(host, {"prometheus.service"}).empty()) {
    section.Installed = false;
    section.Checks.push_back({"installed", CheckState::Skip, T("not installed")});
    return section;
  }
  section.Checks.push_back(UnitCheck(host, kUnit));
  const std::string readyUrl = base + kReadyPath;
  const auto ready = host.Http.Get(platform::THttpQuestion{readyUrl, kReadyAtMost});
  if (!ready || ready->Status != 200) {
    const std::string why = !ready ? ready.error().Text() : readyUrl + ": HTTP " + std::to_string(ready->Status);
    section.Checks.push_back({"ready", CheckState::Fail, T("Prometheus is not ready") + ": " + why, {}, {{"url", readyUrl}}});
    for (const char* id : {"config", "targets", "rules", "alerts", "alertmanagers"})
      section.Checks.push_back({id, CheckState::Skip, T("not checked: Prometheus is not ready")});
    return section;
  }
  section.Checks.push_back({"ready", CheckState::Ok, T("Prometheus is ready"), {}, {{"url", readyUrl}}});
  // Asked side by side: at thousands of targets each answer takes Prometheus a while.
  auto answers = std::make_unique<TAnswers>();
  ReadAnswers(host, base, *answers);
  section.Checks.push_back(ConfigCheck(answers->Runtime));
  section.Checks.push_back(TargetsCheck(host, base, Read(answers->TargetsRead, answers->Targets)));
  section.Checks.push_back(RulesCheck(Read(answers->RulesRead, answers->Rules)));
  section.Checks.push_back(AlertsCheck(Read(answers->AlertsRead, answers->Alerts)));
  section.Checks.push_back(AlertmanagersCheck(host, answers->Alertmanagers, answers->Rules.Alerting));
  return section;
}

}  // namespace prometheus
