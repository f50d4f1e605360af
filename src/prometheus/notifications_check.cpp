#include "src/prometheus/notifications_check.h"

#include <algorithm>
#include <ctime>
#include <map>
#include <set>

#include "src/prometheus/alert_rules_text.h"
#include "src/prometheus/alertmanager_counters.h"
#include "src/prometheus/alertmanager_log.h"
#include "src/prometheus/alertmanager_routing.h"
#include "src/prometheus/config_layout.h"
#include "utils/catalog.h"
#include "utils/time_text.h"

namespace prometheus {

namespace {

using nlohmann::json;
using status::CheckState;
using status::TCheck;

constexpr char kId[] = "notifications";
constexpr double kLookBack = 3600;


// The receivers the tool's alerts reach (the watchdog's too, last), each once.
std::vector<std::string> Reached(const YAML::Node& root, std::vector<std::string>& forAlerts) {
  for (const TAlertRule& rule : AlertRules()) {
    for (const std::string& receiver :
         ReceiversFor(root, {{"alertname", rule.Name}, {"severity", rule.Severity}, {kOriginLabel, kOrigin}}))
      if (std::find(forAlerts.begin(), forAlerts.end(), receiver) == forAlerts.end()) forAlerts.push_back(receiver);
  }
  std::vector<std::string> all = forAlerts;
  const TAlertRule& watchdog = WatchdogRule();
  for (const std::string& receiver :
       ReceiversFor(root, {{"alertname", watchdog.Name}, {"severity", watchdog.Severity}, {kOriginLabel, kOrigin}}))
    if (std::find(all.begin(), all.end(), receiver) == all.end()) all.push_back(receiver);
  return all;
}

std::string Shown(const TIntegration& i) {
  return i.Receiver + "/" + i.Name() + (i.Destination.empty() ? "" : " (" + i.Destination + ")");
}

// The last failure in the window of each integration, by integration.
std::map<std::string, TFailure> LastFailures(const std::vector<TIntegration>& integrations, const std::string& journal,
                                             double since) {
  std::set<std::string> known;
  for (const TIntegration& i : integrations) known.insert(i.Receiver + "/" + i.Name());
  std::map<std::string, TFailure> last;
  for (TFailure& failure : FailuresSince(journal, since)) {
    const std::string key = failure.Receiver + "/" + failure.Integration;
    if (known.count(key)) last[key] = std::move(failure);
  }
  return last;
}

// The failures Alertmanager counted since it started, of the kinds the integrations use.
json CountedFailures(const std::vector<TIntegration>& integrations, const std::optional<std::string>& metrics) {
  if (!metrics) return nullptr;
  json counted = json::object();
  const TCounters counters = ReadCounters(*metrics);
  for (const TIntegration& i : integrations) {
    const auto found = counters.find(i.Kind);
    counted[i.Kind] = found == counters.end() ? 0.0 : found->second.NotificationsFailed;
  }
  return counted;
}

json Receivers(const std::vector<std::string>& names, const YAML::Node& root, std::vector<TIntegration>& all) {
  json receivers = json::array();
  for (const std::string& name : names) {
    json integrations = json::array();
    for (const TIntegration& i : IntegrationsOf(root, name)) {
      integrations.push_back(
          {{"integration", i.Name()}, {"kind", i.Kind}, {"destination", i.Destination}, {"example", i.Example}});
      all.push_back(i);
    }
    receivers.push_back({{"name", name}, {"integrations", integrations}});
  }
  return receivers;
}

// The state from the integrations the tool's alerts reach and their failures.
void Judge(TCheck& check, const std::vector<TIntegration>& forAlerts, const std::map<std::string, TFailure>& failing,
           const json& counted, bool journalRead) {
  const bool allExamples = std::all_of(forAlerts.begin(), forAlerts.end(), [](const TIntegration& i) { return i.Example; });
  double countedFailures = 0;
  if (counted.is_object()) {
    for (const auto& item : counted.items()) countedFailures += item.value().get<double>();
  }
  if (!failing.empty()) {
    check.State = CheckState::Fail;
    check.Text = Tf("%s integrations failed in the last hour", std::to_string(failing.size()));
  } else if (forAlerts.empty()) {
    check.State = CheckState::Warn;
    check.Text = T("the tool's alerts reach no one: no receiver they reach has an integration (-c p -notify adds one)");
  } else if (allExamples) {
    check.State = CheckState::Warn;
    check.Text = T("the tool's alerts reach only the example's placeholder addresses (-c p -notify adds real ones)");
  } else if (!journalRead && countedFailures > 0) {
    check.State = CheckState::Warn;
    check.Text = Tf("Alertmanager counted %s failed notifications since it started; its journal, which tells which, "
                    "cannot be read", std::to_string(static_cast<long>(countedFailures)));
  } else {
    check.Text = Tf("the tool's alerts reach %s integrations", std::to_string(forAlerts.size()));
  }
}

}  // namespace

TCheck NotificationsCheck(const TNotificationFacts& facts) {
  TCheck check{kId, CheckState::Ok, ""};
  if (!facts.Config)
    return {kId, CheckState::Fail, T("Alertmanager's configuration cannot be read") + ": " + facts.ConfigError};
  const auto root = Parse(*facts.Config);
  if (!root) return {kId, CheckState::Fail, T("Alertmanager's configuration cannot be read") + ": " + root.error().Why};
  std::vector<std::string> forAlerts;
  const std::vector<std::string> names = Reached(*root, forAlerts);
  std::vector<TIntegration> all, reachedByAlerts;
  const json receivers = Receivers(names, *root, all);
  for (const TIntegration& i : all)
    if (std::find(forAlerts.begin(), forAlerts.end(), i.Receiver) != forAlerts.end()) reachedByAlerts.push_back(i);
  const auto failing = facts.Journal ? LastFailures(all, *facts.Journal, facts.Now - kLookBack)
                                     : std::map<std::string, TFailure>{};
  const std::vector<std::string> secrets = LoggedSecrets(*root);
  json failed = json::array();
  for (const TIntegration& i : all) {
    const auto f = failing.find(i.Receiver + "/" + i.Name());
    if (f == failing.end()) {
      check.Lines.push_back(Shown(i));
      continue;
    }
    const std::string error = MaskSecrets(f->second.Error, secrets);
    failed.push_back({{"receiver", i.Receiver}, {"integration", i.Name()}, {"last_error", error}, {"at", utils::Rfc3339(f->second.At)}});
    check.Lines.push_back(Shown(i) + ": " + Tf("failed at %s", utils::Rfc3339(f->second.At)) + ": " + error);
  }
  const json counted = CountedFailures(all, facts.Metrics);
  Judge(check, reachedByAlerts, failing, counted, facts.Journal.has_value());
  check.Details = {{"config", facts.ConfigPath},          {"receivers", receivers},
                   {"failing", failed},                   {"failed_since_start", counted},
                   {"journal_read", facts.Journal.has_value()}};
  return check;
}

}  // namespace prometheus
