#include "src/prometheus/section.h"

#include <functional>

#include "src/prometheus/alert_rules.h"
#include "src/prometheus/alert_rules_text.h"
#include "src/prometheus/address.h"
#include "src/prometheus/alertmanager.h"
#include "src/prometheus/alertmanager_apply.h"
#include "src/prometheus/config_apply.h"
#include "src/prometheus/config_text.h"
#include "src/prometheus/default_config.h"
#include "src/prometheus/discovery.h"
#include "src/prometheus/jobs.h"
#include "src/prometheus/notify_apply.h"
#include "src/prometheus/option_checks.h"
#include "src/prometheus/paths.h"
#include "src/grafana/health.h"
#include "src/grafana/home_link.h"
#include "src/staged_files.h"
#include "src/summary.h"
#include "src/units.h"
#include "utils/catalog.h"

namespace prometheus {

using platform::ErrorKind;
using platform::TResult;

namespace {

constexpr char kUnit[] = "prometheus";

// The configuration as it is; a missing file is no text (unconfigure writes one).
TResult<TPrevious> ReadPrevious(platform::TDisk& disk) {
  return platform::ReadIfPresent(disk, kPrometheusConfig).As(ErrorKind::ReadFile, T("read file"), kPrometheusConfig);
}

// The server runs the configuration as it now stands: a changed one is taken by a reload where
// the unit can, else by a restart. A reload is confirmed by the server's own metrics, asked
// where its start line says it listens; a confirmed reload left the process as it was, so it
// needs no settle time. When the server does not take the configuration or does not come up,
// the previous configuration goes back and the server takes that one the same way: a server
// that refused a reload still runs what it had, and a reload puts it back without a restart; a
// server the failure left down is started on it and must come up like after any start. Every
// file of the run goes back with the configuration.
TResult<> BringUpPrometheus(platform::TPlatform& host, TStagedFiles& files, bool changed, std::string& verb) {
  const std::string base = changed ? PrometheusUrl(host.Changes, host.Commands) : "";
  const auto loadsBefore = changed ? ReadLoads(host, base) : std::nullopt;
  std::function<TResult<>()> confirm;
  if (loadsBefore) confirm = [&host, &base, &loadsBefore] { return ConfirmReload(host, base, *loadsBefore); };
  TResult<> status = BringUp(host, kUnit, changed, true, verb, confirm);
  if (status || !changed) return status;
  const TResult<> restored = files.RollBack();
  std::string again;
  const TResult<> back = BringUp(host, kUnit, true, verb == "reload", again);
  std::vector<std::string>& details = status.error().Details;
  details.push_back(restored ? T("the previous configuration was put back") + ": " + kPrometheusConfig
                             : T("the previous configuration could not be put back") + ": " + restored.error().Text());
  if (!back) {
    details.push_back(back.error().Text());
    details.insert(details.end(), back.error().Details.begin(), back.error().Details.end());
  }
  return status;
}

// What a run puts in place: the configuration as it is and as it is to be, the rule file, and
// what it does to Alertmanager.
struct TNext {
  TPrevious Previous;
  std::string Config;
  TRuleFileState Rules;
  TAlertmanagerPlan Alertmanager;
  TNotifyPlan Notify;
};

// Grafana's home dashboard, for the notifications' link, where Grafana is configured here.
std::string GrafanaLink(platform::TPlatform& host, const std::optional<TNotifySettings>& notify) {
  if (!notify) return "";
  const auto ini = platform::ReadIfPresent(host.Changes, grafana::kGrafanaConfig);
  return ini && *ini ? grafana::HomeLink(**ini, notify->HostName) : "";
}

// The run's Alertmanager joins alerting where the run wires it and no plain entry names its
// address yet.
TResult<std::string> NameAlertmanager(std::string config, const TAlertmanagerPlan& am) {
  if (!am.Wired) return config;
  const std::string address = am.Start.Address();
  TRY_VALUE(const bool named,
            NamesAlertmanager(config, address).As(ErrorKind::ReadFile, T("read file"), kPrometheusConfig));
  if (named) return config;
  return AddAlertmanager(config, address).As(ErrorKind::WriteFile, T("making file"), kPrometheusConfig);
}

// The configuration (where changed) and the rule file in place, and the server on them.
TResult<> PlacePrometheus(platform::TPlatform& host, TStagedFiles& files, const TNext& next, bool changed,
                          std::string& verb) {
  TResult<> placed = changed ? files.Replace(kPrometheusConfig) : TResult<>{};
  if (placed) placed = PlaceRuleFile(files, next.Rules);
  // The file's own failure is what the run reports; what was replaced goes back with it, or
  // stays, which the next run's check shows.
  if (!placed) return placed;
  return BringUpPrometheus(host, files, changed || next.Rules.Changed, verb);
}

// Every check is done before anything is put in place: the rules and the configuration that
// lists them (both staged in files) are checked together, Alertmanager's own checks came with
// its plans. Then Alertmanager takes its ARGS and its configuration, and the server its files; a
// failure of any puts every file back and takes back what the run did to Alertmanager. verb:
// what was done to the server; done: what was done to Alertmanager.
TResult<> PutInPlace(platform::TPlatform& host, TStagedFiles& files, TNext& next, std::string& verb,
                     TUnitsDone& done) {
  TRY_VALUE(const bool changed, StageConfig(files, next.Previous, next.Config, next.Rules.Changed));
  TRY(PutAlertmanagerInPlace(host, files, next.Alertmanager, done));
  TResult<> status = PutNotificationsInPlace(host, files, next.Notify);
  if (status) status = PlacePrometheus(host, files, next, changed, verb);
  if (!status) {
    // Put back already where the server failed; files that go back twice stay as they were.
    if (const TResult<> back = files.RollBack(); !back) status.error().Details.push_back(back.error().Text());
    TakeBackNotifications(host, next.Notify, status.error());
    TakeBackAlertmanager(host, done, status.error());
  }
  return status;
}

}  // namespace

TResult<> ConfigurePrometheus(const TSettings& settings, platform::TPlatform& host) {
  const TScanPlan& scan = settings.Scan;
  TStagedFiles files(host);
  TNext next;
  TRY_VALUE(const std::vector<std::string> hosts, DiscoverNodes(scan, host));
  TRY_VALUE(next.Previous, ReadPrevious(host.Changes));
  if (!next.Previous) {
    return platform::Fail(platform::SysError(ErrorKind::ReadFile, "open", kPrometheusConfig, ENOENT)
                              .As(ErrorKind::ReadFile, T("read file"), kPrometheusConfig));
  }
  // Every new job goes in with one write, after all probes.
  TRY_VALUE(TScrapeJobs jobs, AddScrapeJobs(hosts, scan.Port, host, *next.Previous));
  TRY_VALUE(next.Config, ListRuleFile(jobs.Next));
  TRY_VALUE(next.Alertmanager, PlanAlertmanager(host, files));
  TRY_VALUE(next.Config, NameAlertmanager(std::move(next.Config), next.Alertmanager));
  TRY_VALUE(next.Notify,
            PlanNotifications(host, files, next.Alertmanager, settings.Notify, GrafanaLink(host, settings.Notify)));
  TRY_VALUE(next.Rules, PrepareRuleFile(host, files, next.Notify.Heartbeat));
  std::string verb;
  TUnitsDone alertmanager;
  TRY(PutInPlace(host, files, next, verb, alertmanager));
  TSummaryItems items = jobs.Counts.Items();
  items.emplace_back(T("alert rules"), std::to_string(AlertRules().size() + (next.Notify.Heartbeat ? 1 : 0)));
  LogSummary(kSectionName, items);
  return {};
}

TResult<> UnconfigurePrometheus(platform::TPlatform& host) {
  const auto before = host.Changes.Mark();
  TStagedFiles files(host);
  TNext next;
  TRY_VALUE(next.Previous, ReadPrevious(host.Changes));
  next.Config = DefaultConfig() + "\n";
  TRY_VALUE(next.Alertmanager, PlanAlertmanagerRemoval(host, files));
  TRY_VALUE(next.Notify, PlanNotificationsRemoval(host, files));
  TRY_VALUE(next.Rules, PrepareNoRuleFile(host));
  std::string verb;
  TUnitsDone units;
  TRY(PutInPlace(host, files, next, verb, units));
  units.Note(verb, kUnit);
  LogSummary(kSectionName, units.Items(host.Changes.ChangesSince(before)));
  return {};
}

}  // namespace prometheus
