#include "src/prometheus/section.h"

#include "src/grafana/health.h"
#include "src/grafana/home_link.h"
#include "src/prometheus/alert_rules.h"
#include "src/prometheus/alert_rules_text.h"
#include "src/prometheus/alertmanager.h"
#include "src/prometheus/next_state.h"
#include "src/prometheus/notify_apply.h"
#include "src/prometheus/paths.h"
#include "src/prometheus/put_in_place.h"
#include "src/staged_files.h"
#include "src/summary.h"
#include "src/units.h"
#include "utils/catalog.h"

namespace prometheus {

using platform::ErrorKind;
using platform::TResult;

namespace {

constexpr char kUnit[] = "prometheus";

// Grafana's home dashboard, for the notifications' link, where Grafana is configured here.
std::string GrafanaLink(platform::TPlatform& host, const std::optional<TNotifySettings>& notify) {
  if (!notify) return "";
  const auto ini = platform::ReadIfPresent(host.Changes, grafana::kGrafanaConfig);
  return ini && *ini ? grafana::HomeLink(**ini, notify->HostName) : "";
}

}  // namespace

TResult<> ConfigurePrometheus(const TSettings& settings, platform::TPlatform& host) {
  TStagedFiles files(host);
  TJobCounts counts;
  TRY_VALUE(TNext next, NextConfigured(settings, host, files, counts));
  TRY_VALUE(next.Notify,
            PlanNotifications(host, files, next.Alertmanager, settings.Notify, GrafanaLink(host, settings.Notify)));
  TRY_VALUE(next.Rules, PrepareRuleFile(host, files, next.Notify.Heartbeat));
  std::string verb;
  TUnitsDone alertmanager;
  TRY(PutInPlace(host, files, next, verb, alertmanager));
  TSummaryItems items = counts.Items();
  items.emplace_back(T("alert rules"), std::to_string(AlertRules().size() + (next.Notify.Heartbeat ? 1 : 0)));
  LogSummary(kSectionName, items);
  return {};
}

TResult<> UnconfigurePrometheus(platform::TPlatform& host) {
  const auto before = host.Changes.Mark();
  TStagedFiles files(host);
  TRY_VALUE(TNext next, NextUnconfigured(host));
  TRY_VALUE(next.Alertmanager, PlanAlertmanagerRemoval(host, files));
  TRY_VALUE(next.Notify, PlanNotificationsRemoval(host, files));
  TRY_VALUE(next.Rules, PrepareNoRuleFile(host));
  std::string verb;
  TUnitsDone units;
  TRY(PutInPlace(host, files, next, verb, units));
  // What only the tool's configuration named: the store's password and the discovery file's
  // staging directory.
  for (const char* path : {kRemoteWritePassword, kStagingDir}) {
    TRY(host.Changes.RemoveAll(path).As(ErrorKind::RemoveFile, T("remove file"), path));
  }
  units.Note(verb, kUnit);
  LogSummary(kSectionName, units.Items(host.Changes.ChangesSince(before)));
  return {};
}

}  // namespace prometheus
