#include "src/prometheus/health.h"

#include <algorithm>
#include <charconv>
#include <ctime>
#include <functional>
#include <map>
#include <tuple>

#include "src/prometheus/address.h"
#include "src/prometheus/alert_rules_text.h"
#include "platform/services.h"
#include "src/prometheus/alertmanager.h"
#include "src/prometheus/alertmanager_site.h"
#include "src/prometheus/notifications_check.h"
#include "src/prometheus/alertmanager_start.h"
#include "src/prometheus/section.h"
#include "src/status/http_json.h"
#include "src/status/unit_check.h"
#include "utils/catalog.h"
#include "utils/time_text.h"

namespace prometheus {

namespace {

using nlohmann::json;
using status::CheckState;
using status::GetPrometheusData;
using status::GetPrometheusDataAll;
using status::InstalledUnit;
using status::QueryEscape;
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
  const auto success = data.find("reloadConfigSuccess");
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

struct TDown {
  std::string Job, Instance, Url, Error, LastScrape;
};

// When each down target (job, instance) was last seen up within the look-back, by one query.
std::map<std::pair<std::string, std::string>, double> LastUp(TStatusHost& host, const std::string& base) {
  const std::string query = std::string("max by (job, instance) (max_over_time(timestamp(up == 1)[") + kDownLookBack +
                            ":1m])) and on (job, instance) up == 0";
  const auto answer = GetPrometheusData(host.Http, base + "/api/v1/query?query=" + QueryEscape(query));
  std::map<std::pair<std::string, std::string>, double> last;
  if (!answer || !answer->is_object() || !answer->contains("result") || !(*answer)["result"].is_array()) return last;
  const json& data = *answer;
  for (const json& series : data["result"]) {
    if (!series.is_object() || !series.contains("value") || !series["value"].is_array() || series["value"].size() != 2)
      continue;
    const json& metric = series.contains("metric") ? series["metric"] : json::object();
    const json& value = series["value"][1];
    if (!value.is_string()) continue;
    const std::string& text = value.get_ref<const std::string&>();
    double seconds = 0;
    const auto [end, bad] = std::from_chars(text.data(), text.data() + text.size(), seconds);
    if (bad == std::errc() && end == text.data() + text.size()) last[{Text(metric, "job"), Text(metric, "instance")}] = seconds;
  }
  return last;
}

struct TJob {
  int Up = 0, Down = 0, Unknown = 0;
};

// The active targets counted per job, and those that are down, by job and instance.
struct TTargetCounts {
  std::map<std::string, TJob> Jobs;
  std::vector<TDown> Down;
};

TTargetCounts CountTargets(const json& targets) {
  TTargetCounts counted;
  std::map<std::string, TJob>& jobs = counted.Jobs;
  std::vector<TDown>& down = counted.Down;
  for (const json& target : targets) {
    const json& labels = target.is_object() && target.contains("labels") ? target["labels"] : json::object();
    const std::string job = Text(labels, "job"), health = Text(target, "health");
    TJob& counts = jobs[job];
    if (health == "up") {
      ++counts.Up;
    } else if (health == "down") {
      ++counts.Down;
      down.push_back({job, Text(labels, "instance"), Text(target, "scrapeUrl"), Text(target, "lastError"),
                      Text(target, "lastScrape")});
    } else {
      ++counts.Unknown;
    }
  }
  std::sort(down.begin(), down.end(),
            [](const TDown& a, const TDown& b) { return std::tie(a.Job, a.Instance) < std::tie(b.Job, b.Instance); });
  return counted;
}

// Each down target for the JSON form, and as a line below the check (lines), with when it was
// last up.
json DownTargets(TStatusHost& host, const std::string& base, const std::vector<TDown>& down,
                 std::vector<std::string>& lines) {
  const auto lastUp = down.empty() ? decltype(LastUp(host, base)){} : LastUp(host, base);
  json downList = json::array();
  for (const TDown& target : down) {
    auto seen = lastUp.find({target.Job, target.Instance});
    const json since = seen == lastUp.end() ? json(nullptr) : json(utils::Rfc3339(seen->second));
    downList.push_back({{"job", target.Job},
                        {"instance", target.Instance},
                        {"scrape_url", target.Url},
                        {"last_error", target.Error},
                        {"last_scrape", target.LastScrape},
                        {"down_since", since}});
    lines.push_back(target.Job + " " + target.Instance + ": " + target.Error + " (" +
                    (since.is_null() ? Tf("not up in the last %s", kDownLookBack)
                                     : Tf("down since %s", since.get<std::string>())) +
                    ")");
  }
  return downList;
}

TCheck TargetsCheck(TStatusHost& host, const std::string& base, const TAnswer& answer) {
  if (!answer) return Failed("targets", T("the scrape targets cannot be read"), answer.error());
  const json& data = *answer;
  const json empty = json::array();
  const json& targets = data.is_object() && data.contains("activeTargets") && data["activeTargets"].is_array()
                            ? data["activeTargets"]
                            : empty;
  const TTargetCounts counted = CountTargets(targets);
  const std::map<std::string, TJob>& jobs = counted.Jobs;
  const std::vector<TDown>& down = counted.Down;
  int up = 0, unknown = 0;
  json jobList = json::array();
  for (const auto& [name, counts] : jobs) {
    up += counts.Up;
    unknown += counts.Unknown;
    jobList.push_back({{"job", name}, {"up", counts.Up}, {"down", counts.Down}, {"unknown", counts.Unknown}});
  }
  TCheck check{"targets", CheckState::Ok, ""};
  const json downList = DownTargets(host, base, down, check.Lines);
  check.Details = {{"up", up}, {"down", down.size()}, {"unknown", unknown}, {"jobs", jobList}, {"targets_down", downList}};
  const std::string counts = Tf("%s up, %s down", std::to_string(up), std::to_string(down.size())) +
                             (unknown ? ", " + Tf("%s not scraped yet", std::to_string(unknown)) : "");
  if (targets.empty()) {
    check.State = CheckState::Warn;
    check.Text = T("no scrape targets");
  } else {
    check.State = down.empty() ? CheckState::Ok : CheckState::Warn;
    check.Text = Tf("targets in %s jobs", std::to_string(jobs.size())) + ": " + counts;
  }
  return check;
}

// alerting: how many alerting rules Prometheus has loaded, in any group.
TCheck RulesCheck(const TAnswer& answer, int& alerting) {
  if (!answer) return Failed("rules", T("the alert rules cannot be read"), answer.error());
  const json& data = *answer;
  const json* group = nullptr;
  if (data.is_object() && data.contains("groups") && data["groups"].is_array()) {
    for (const json& g : data["groups"]) {
      if (Text(g, "name") == kRuleGroup) group = &g;
      if (!g.contains("rules") || !g["rules"].is_array()) continue;
      for (const json& rule : g["rules"]) alerting += Text(rule, "type") == "alerting";
    }
  }
  if (!group) return {"rules", CheckState::Skip, T("no alert rules"), {}, {{"group", kRuleGroup}}};
  TCheck check{"rules", CheckState::Ok, ""};
  int rules = 0, unevaluated = 0;
  json broken = json::array();
  if (group->contains("rules") && (*group)["rules"].is_array()) {
    for (const json& rule : (*group)["rules"]) {
      ++rules;
      if (Text(rule, "health") == "ok") continue;
      // A rule loaded since the group's last evaluation: not known to fail.
      if (Text(rule, "health") == "unknown") {
        ++unevaluated;
        continue;
      }
      broken.push_back({{"name", Text(rule, "name")}, {"health", Text(rule, "health")}, {"last_error", Text(rule, "lastError")}});
      check.Lines.push_back(Text(rule, "name") + ": " + Text(rule, "health") + " " + Text(rule, "lastError"));
    }
  }
  check.Details = {{"group", kRuleGroup},          {"file", Text(*group, "file")}, {"rules", rules},
                   {"rules_not_evaluated", unevaluated}, {"rules_failing", broken}};
  if (broken.empty()) {
    check.Text = Tf("alert rules of %s loaded and healthy", kRuleGroup) + " (" + std::to_string(rules) +
                 (unevaluated ? ", " + Tf("%s not evaluated yet", std::to_string(unevaluated)) : "") + ")";
  } else {
    check.State = CheckState::Warn;
    check.Text = Tf("%s alert rules fail to evaluate", std::to_string(broken.size()));
  }
  return check;
}

TCheck AlertsCheck(const TAnswer& answer) {
  if (!answer) return Failed("alerts", T("the alerts cannot be read"), answer.error());
  const json& data = *answer;
  TCheck check{"alerts", CheckState::Ok, T("no alerts firing")};
  json firing = json::array();
  int critical = 0;
  if (data.is_object() && data.contains("alerts") && data["alerts"].is_array()) {
    for (const json& alert : data["alerts"]) {
      if (Text(alert, "state") != "firing") continue;
      const json& labels = alert.contains("labels") ? alert["labels"] : json::object();
      const std::string name = Text(labels, "alertname"), severity = Text(labels, "severity");
      // The tool's watchdog always fires: it says that alerting works, not that something is wrong.
      if (name == kWatchdog && Text(labels, kOriginLabel) == kOrigin) continue;
      const std::string instance = Text(labels, "instance");
      critical += severity == "critical";
      firing.push_back({{"name", name}, {"severity", severity}, {"labels", labels}, {"active_at", Text(alert, "activeAt")}});
      check.Lines.push_back(name + (instance.empty() ? "" : " " + instance) + " (" + (severity.empty() ? "-" : severity) +
                            ", " + Tf("since %s", Text(alert, "activeAt")) + ")");
    }
  }
  check.Details = {{"firing", firing}};
  if (!firing.empty()) {
    check.State = critical ? CheckState::Fail : CheckState::Warn;
    check.Text = Tf("%s alerts firing", std::to_string(firing.size())) +
                 (critical ? ", " + Tf("%s critical", std::to_string(critical)) : "");
  }
  return check;
}

// The URL's scheme, host and port: where an Alertmanager's own health path lies.
std::string Origin(const std::string& url) {
  const size_t scheme = url.find("://");
  if (scheme == std::string::npos) return url;
  return url.substr(0, url.find('/', scheme + 3));
}

// Each active Alertmanager as the JSON form lists it, those on this host asked whether they are
// ready (others are reported as Prometheus knows them); those that do not answer get a line
// below the check. masked: where this host's Alertmanager is masked, the mask, whose silence is
// then no fault: those are counted in Masked, not in lines.
struct TReadiness {
  nlohmann::json Items = nlohmann::json::array();
  int Answering = 0, Masked = 0;
  std::string Mask;
};

TReadiness AskAlertmanagers(TStatusHost& host, const json& active, const std::function<std::string()>& masked,
                            std::vector<std::string>& lines) {
  TReadiness r;
  std::vector<std::string> readyUrls;
  std::vector<bool> here;
  for (const json& am : active) {
    here.push_back(platform::IsThisHostUrl(Text(am, "url")));
    if (here.back()) readyUrls.push_back(Origin(Text(am, "url")) + "/-/ready");
  }
  const auto readiness = host.Http.GetAll(readyUrls);
  // Only an Alertmanager of this host that does not answer makes the mask matter.
  const bool silent = std::any_of(readiness.begin(), readiness.end(), [](const auto& a) { return !a || a->Status != 200; });
  const std::string mask = silent ? masked() : "";
  auto next = readiness.begin();
  for (size_t i = 0; i < active.size(); ++i) {
    const std::string url = Text(active[i], "url");
    json item = {{"url", url}, {"ready", nullptr}};
    if (here[i]) {
      const platform::TResult<platform::THttpResponse>& asked = *next++;
      const bool ready = asked && asked->Status == 200;
      item["ready"] = ready;
      r.Answering += ready;
      if (!ready && !mask.empty()) ++r.Masked;
      if (!ready && mask.empty())
        lines.push_back(url + ": " + (!asked ? asked.error().Text() : "HTTP " + std::to_string(asked->Status)));
    } else {
      ++r.Answering;
    }
    r.Items.push_back(item);
  }
  r.Mask = mask;
  return r;
}

// alerting: the number of alerting rules; without any, an Alertmanager that does not answer
// misses nothing (Debian's own configuration names one on localhost:9093 that may not be there).
TCheck AlertmanagersCheck(TStatusHost& host, const TAnswer& answer, int alerting, const std::function<std::string()>& masked) {
  if (!answer) return Failed("alertmanagers", T("the Alertmanagers cannot be read"), answer.error());
  const json& data = *answer;
  const json empty = json::array();
  auto list = [&](const char* key) -> const json& {
    return data.is_object() && data.contains(key) && data[key].is_array() ? data[key] : empty;
  };
  const json& active = list("activeAlertmanagers");
  const json& dropped = list("droppedAlertmanagers");
  if (active.empty() && dropped.empty()) return {"alertmanagers", CheckState::Skip, T("no Alertmanager configured")};
  TCheck check{"alertmanagers", CheckState::Ok, ""};
  const TReadiness r = AskAlertmanagers(host, active, masked, check.Lines);
  const int counted = static_cast<int>(active.size()) - r.Masked;
  check.Details = {{"active", r.Items}, {"dropped", dropped.size()}};
  if (active.empty()) {
    check.State = CheckState::Warn;
    check.Text = T("Alertmanagers are configured, but none is active");
  } else if (r.Masked > 0 && r.Answering == 0) {
    check.State = CheckState::Skip;
    check.Text = T("Alertmanager is masked: it is left as it is, and alerts are not delivered") + ": " + r.Mask;
  } else if (r.Answering < counted) {
    check.State = alerting > 0 ? CheckState::Warn : CheckState::Skip;
    check.Text = Tf("%s of %s Alertmanagers do not answer", std::to_string(counted - r.Answering),
                    std::to_string(counted)) +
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
  if (const auto page = host.Http.Get(site->Url + "/metrics"); page && page->Status == 200) facts.Metrics = page->Body;
  if (auto journal = host.Commands.Query(platform::JournalText(kAlertmanagerUnit, static_cast<long>(host.Now) - 3600)))
    facts.Journal = std::move(*journal);
  return NotificationsCheck(facts);
}

// Where this host's Alertmanager is masked, the mask; "" otherwise.
std::string AlertmanagerMask(TStatusHost& host) {
  const auto start = ReadAlertmanagerStart(host.Disk, host.Commands);
  return start && start->Unit.Masked() ? start->Unit.Fragment : "";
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
  const std::string readyUrl = base + "/-/ready";
  const auto ready = host.Http.Get(readyUrl);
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
  // Asked side by side: at a thousand targets each answer takes Prometheus a while.
  const auto answers = GetPrometheusDataAll(host.Http, {base + "/api/v1/status/runtimeinfo",
                                                        base + "/api/v1/targets?state=active", base + "/api/v1/rules",
                                                        base + "/api/v1/alerts", base + "/api/v1/alertmanagers"});
  section.Checks.push_back(ConfigCheck(answers[0]));
  section.Checks.push_back(TargetsCheck(host, base, answers[1]));
  int alerting = 0;
  section.Checks.push_back(RulesCheck(answers[2], alerting));
  section.Checks.push_back(AlertsCheck(answers[3]));
  section.Checks.push_back(AlertmanagersCheck(host, answers[4], alerting, [&host] { return AlertmanagerMask(host); }));
  section.Checks.push_back(NotificationsOf(host));
  return section;
}

}  // namespace prometheus
