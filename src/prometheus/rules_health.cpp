#include "src/prometheus/rules_health.h"

#include <algorithm>

#include "src/prometheus/alert_rules_text.h"
#include "src/status/http_json.h"
#include "utils/catalog.h"

namespace prometheus {

using nlohmann::json;
using status::CheckState;
using status::Cut;
using status::kTextAtMost;
using status::PathIs;
using status::PathUnder;
using status::TCheck;
using status::TJsonPath;

void TRulesReader::Open(const TJsonPath& path, bool) {
  if (PathIs(path, {"data", "groups", "*"})) group_ = {};
  if (PathIs(path, {"data", "groups", "*", "rules", "*"})) {
    rule_ = {};
    type_.clear();
  }
}

void TRulesReader::Value(const TJsonPath& path, const json& value) {
  if (!value.is_string()) return;
  const std::string& key = path.back().Key;
  if (PathUnder(path, {"data", "groups", "*"}, 1)) {
    if (key == "name") group_.Name = Cut(value.get<std::string>(), kTextAtMost);
    if (key == "file") group_.File = Cut(value.get<std::string>(), kTextAtMost);
  } else if (PathUnder(path, {"data", "groups", "*", "rules", "*"}, 1)) {
    std::string* field = key == "type" ? &type_ : key == "name" ? &rule_.Name : key == "health" ? &rule_.Health
                         : key == "lastError" ? &rule_.Error : nullptr;
    if (field) *field = Cut(value.get<std::string>(), kTextAtMost);
  }
}

void TRulesReader::Close(const TJsonPath& path) {
  if (PathIs(path, {"data", "groups", "*", "rules", "*"})) {
    Alerting += type_ == "alerting";
    ++group_.Rules;
    // A rule loaded since the group's last evaluation: not known to fail.
    if (rule_.Health == "unknown") {
      ++group_.Unevaluated;
    } else if (rule_.Health != "ok" && group_.BrokenKept.Take(3)) {
      group_.Broken.push_back(std::move(rule_));
    }
  } else if (PathIs(path, {"data", "groups", "*"}) && group_.Name == kRuleGroup) {
    Found = true;
    Group = std::move(group_);
  }
}

TCheck RulesCheck(const platform::TResult<TRulesReader*>& read) {
  if (!read) return {"rules", CheckState::Fail, T("the alert rules cannot be read") + ": " + read.error().Text()};
  TRulesReader& rules = **read;
  if (!rules.Found) return {"rules", CheckState::Skip, T("no alert rules"), {}, {{"group", kRuleGroup}}};
  TRulesReader::TGroup& group = rules.Group;
  TCheck check{"rules", CheckState::Ok, ""};
  json broken = json::array();
  for (TBrokenRule& rule : group.Broken) {
    status::AddLine(check, rule.Name + ": " + rule.Health + " " + rule.Error);
    broken.push_back({{"name", std::move(rule.Name)}, {"health", std::move(rule.Health)}, {"last_error", std::move(rule.Error)}});
  }
  check.MoreLines += group.BrokenKept.Omitted();
  check.Details = {{"group", kRuleGroup}, {"file", group.File}, {"rules", group.Rules},
                   {"rules_not_evaluated", group.Unevaluated}, {"rules_failing", std::move(broken)}};
  const size_t failing = group.Broken.size() + group.BrokenKept.Omitted();
  if (failing == 0) {
    check.Text = Tf("alert rules of %s loaded and healthy", kRuleGroup) + " (" + std::to_string(group.Rules) +
                 (group.Unevaluated ? ", " + Tf("%s not evaluated yet", std::to_string(group.Unevaluated)) : "") + ")";
  } else {
    check.State = CheckState::Warn;
    check.Text = Tf("%s alert rules fail to evaluate", std::to_string(failing));
  }
  return check;
}

void TAlertsReader::Open(const TJsonPath& path, bool) {
  if (PathIs(path, {"data", "alerts", "*"})) alert_ = {};
}

void TAlertsReader::Value(const TJsonPath& path, const json& value) {
  if (!value.is_string()) return;
  const std::string& key = path.back().Key;
  if (PathUnder(path, {"data", "alerts", "*"}, 1)) {
    if (key == "state") alert_.State = Cut(value.get<std::string>(), kTextAtMost);
    if (key == "activeAt") alert_.ActiveAt = Cut(value.get<std::string>(), kTextAtMost);
  } else if (PathUnder(path, {"data", "alerts", "*", "labels"}, 1)) {
    // The labels the report names an alert by are kept whatever comes before them.
    const bool named = key == "alertname" || key == "severity" || key == "instance";
    if (named || alert_.Labels.size() < status::kLabelsAtMost) alert_.Labels.emplace_back(key, Cut(value.get<std::string>(), kTextAtMost));
  }
}

void TAlertsReader::Close(const TJsonPath& path) {
  if (!PathIs(path, {"data", "alerts", "*"}) || alert_.State != "firing") return;
  const auto label = [this](const char* name) {
    const auto it = std::find_if(alert_.Labels.begin(), alert_.Labels.end(), [name](const auto& l) { return l.first == name; });
    return it == alert_.Labels.end() ? std::string() : it->second;
  };
  // The tool's watchdog always fires: it says that alerting works, not that something is wrong.
  if (label("alertname") == kWatchdog && label(kOriginLabel) == kOrigin) return;
  ++Count;
  const auto severity = std::find_if(alert_.Labels.begin(), alert_.Labels.end(),
                                     [](const auto& label) { return label.first == "severity"; });
  Critical += severity != alert_.Labels.end() && severity->second == "critical";
  if (FiringKept.Take(2 + alert_.Labels.size())) Firing.push_back(std::move(alert_));
}

TCheck AlertsCheck(const platform::TResult<TAlertsReader*>& read) {
  if (!read) return {"alerts", CheckState::Fail, T("the alerts cannot be read") + ": " + read.error().Text()};
  TAlertsReader& alerts = **read;
  TCheck check{"alerts", CheckState::Ok, T("no alerts firing")};
  json firing = json::array();
  for (TAlertsReader::TAlert& alert : alerts.Firing) {
    json labels = json::object();
    for (auto& [name, value] : alert.Labels) labels[name] = std::move(value);
    const std::string name = status::Text(labels, "alertname"), severity = status::Text(labels, "severity");
    const std::string instance = status::Text(labels, "instance");
    status::AddLine(check, name + (instance.empty() ? "" : " " + instance) + " (" + (severity.empty() ? "-" : severity) +
                               ", " + Tf("since %s", alert.ActiveAt) + ")");
    firing.push_back({{"name", name}, {"severity", severity}, {"labels", std::move(labels)}, {"active_at", alert.ActiveAt}});
  }
  check.MoreLines += alerts.FiringKept.Omitted();
  check.Details = {{"firing", std::move(firing)}};
  if (alerts.FiringKept.Omitted()) check.Details["firing_omitted"] = alerts.FiringKept.Omitted();
  if (alerts.Count > 0) {
    check.State = alerts.Critical ? CheckState::Fail : CheckState::Warn;
    check.Text = Tf("%s alerts firing", std::to_string(alerts.Count)) +
                 (alerts.Critical ? ", " + Tf("%s critical", std::to_string(alerts.Critical)) : "");
  }
  return check;
}

}  // namespace prometheus
