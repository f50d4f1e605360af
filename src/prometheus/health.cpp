#include "src/prometheus/health.h"

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/services.h"
#include "src/prometheus/address.h"
#include "src/prometheus/alertmanager.h"
#include "src/prometheus/alertmanager_site.h"
#include "src/prometheus/notifications_check.h"
#include "src/prometheus/alertmanager_start.h"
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

// Each active Alertmanager as the JSON form lists it, those on this host asked whether they are
// ready (at most kAskedAtMost of them; others are reported as Prometheus knows them); those that
// do not answer get a line below the check. masked: where this host's Alertmanager is masked,
// the mask, whose silence is then no fault: those are counted in Masked, not in lines.
struct TReadiness {
  json Items = json::array();
  int Answering = 0, Masked = 0;
  std::string Mask;
};

TReadiness AskAlertmanagers(TStatusHost& host, const std::vector<std::string>& active,
                            const std::function<std::string()>& masked, TCheck& check) {
  constexpr size_t kAskedAtMost = 16;
  TReadiness r;
  std::vector<platform::THttpQuestion> questions;
  std::vector<bool> asked;
  for (const std::string& url : active) {
    asked.push_back(platform::IsThisHostUrl(url) && questions.size() < kAskedAtMost);
    if (asked.back()) questions.push_back({Origin(url) + kReadyPath, kReadyAtMost});
  }
  const auto readiness = host.Http.GetAll(questions);
  // Only an Alertmanager of this host that does not answer makes the mask matter.
  const bool silent = std::any_of(readiness.begin(), readiness.end(), [](const auto& a) { return !a || a->Status != 200; });
  r.Mask = silent ? masked() : "";
  auto next = readiness.begin();
  for (size_t i = 0; i < active.size(); ++i) {
    json item = {{"url", active[i]}, {"ready", nullptr}};
    if (asked[i]) {
      const platform::TResult<platform::THttpResponse>& answer = *next++;
      const bool ready = answer && answer->Status == 200;
      item["ready"] = ready;
      r.Answering += ready;
      if (!ready && !r.Mask.empty()) ++r.Masked;
      if (!ready && r.Mask.empty())
        status::AddLine(check, active[i] + ": " + (!answer ? answer.error().Text() : "HTTP " + std::to_string(answer->Status)));
    } else {
      ++r.Answering;
    }
    if (r.Items.size() < status::kListedAtMost) r.Items.push_back(std::move(item));
  }
  return r;
}

// alerting: the number of alerting rules; without any, an Alertmanager that does not answer
// misses nothing (Debian's own configuration names one on localhost:9093 that may not be there).
TCheck AlertmanagersCheck(TStatusHost& host, const TAnswer& answer, int alerting, const std::function<std::string()>& masked) {
  if (!answer) return Failed("alertmanagers", T("the Alertmanagers cannot be read"), answer.error());
  const TAlertmanagers list = ListAlertmanagers(*answer);
  const std::vector<std::string>& active = list.Active;
  if (active.empty() && list.Dropped == 0) return {"alertmanagers", CheckState::Skip, T("no Alertmanager configured")};
  TCheck check{"alertmanagers", CheckState::Ok, ""};
  TReadiness r = AskAlertmanagers(host, active, masked, check);
  const int counted = static_cast<int>(active.size()) - r.Masked;
  check.Details = {{"active", std::move(r.Items)}, {"dropped", list.Dropped}};
  if (active.empty()) {
    check.State = CheckState::Warn;
    check.Text = T("Alertmanagers are configured, but none is active");
  } else if (r.Masked > 0 && r.Answering == 0) {
    check.State = CheckState::Skip;
    check.Text = T("Alertmanager is masked: it is left as it is, and alerts are not delivered") + ": " + r.Mask;
  } else if (r.Answering < counted) {
    check.State = alerting > 0 ? CheckState::Warn : CheckState::Skip;
    check.Text = Tf("%s of %s Alertmanagers do not answer", std::to_string(counted - r.Answering), std::to_string(counted)) +
                 (alerting > 0 ? "" : "; " + T("no alert rules send to them"));
  } else {
    check.Text = Tf("%s Alertmanagers active", std::to_string(r.Answering));
  }
  return check;
}

// Whom the tool's alerts reach through Debian's Alertmanager, and whether the last ones arrived.
TCheck NotificationsOf(TStatusHost& host) {
  if (!AlertmanagerUnitInstalled(host.Disk)) return {"notifications", CheckState::Skip, T("Alertmanager is not installed")};
  const auto site = FindAlertmanager(host.Disk, host.Commands);
  if (!site) return {"notifications", CheckState::Fail, T("Alertmanager cannot be found") + ": " + site.error().Text()};
  TNotificationFacts facts;
  facts.ConfigPath = site->ConfigFile;
  facts.Now = host.Now;
  if (auto text = host.Disk.Read(site->ConfigFile)) {
    facts.Config = std::move(*text);
  } else {
    facts.ConfigError = text.error().Text();
  }
  const auto page = host.Http.Get(platform::THttpQuestion{site->Url + "/metrics", kAlertmanagerMetricsAtMost});
  if (page && page->Status == 200) facts.Metrics = page->Body;
  if (auto journal = host.Commands.Query(platform::JournalText(kAlertmanagerUnit, static_cast<long>(host.Now) - 3600)))
    facts.Journal = std::move(*journal);
  return NotificationsCheck(facts);
}

// Where this host's Alertmanager is masked, the mask; "" otherwise.
std::string AlertmanagerMask(TStatusHost& host) {
  const auto start = ReadAlertmanagerStart(host.Disk, host.Commands);
  return start && start->Unit.Masked() ? start->Unit.Fragment : "";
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
  const std::string base = PrometheusUrl(host.Disk, host.Commands);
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
    // Alertmanager sends what reached it, whether Prometheus runs or not.
    section.Checks.push_back(NotificationsOf(host));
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
  section.Checks.push_back(AlertmanagersCheck(host, answers->Alertmanagers, answers->Rules.Alerting,
                                              [&host] { return AlertmanagerMask(host); }));
  section.Checks.push_back(NotificationsOf(host));
  return section;
}

}  // namespace prometheus
