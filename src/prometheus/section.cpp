#include "src/prometheus/section.h"

#include <functional>

#include "src/prometheus/alert_rules.h"
#include "src/prometheus/alert_rules_text.h"
#include "src/prometheus/alertmanager.h"
#include "src/prometheus/config_apply.h"
#include "src/prometheus/config_text.h"
#include "src/prometheus/default_config.h"
#include "src/prometheus/discovery.h"
#include "src/prometheus/jobs.h"
#include "src/prometheus/option_checks.h"
#include "src/prometheus/paths.h"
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
// the unit can, else by a restart. A reload is confirmed by the server's own metrics; a
// confirmed reload left the process as it was, so it needs no settle time. When the server does
// not take the configuration or does not come up, the previous configuration goes back and the
// server takes that one the same way: a server that refused a reload still runs what it had,
// and a reload puts it back without a restart; a server the failure left down is started on it
// and must come up like after any start. The rule file goes back with the configuration.
TResult<> BringUpPrometheus(platform::TPlatform& host, TStagedFiles& files, bool changed, std::string& verb) {
  const auto loadsBefore = changed ? ReadLoads(host) : std::nullopt;
  std::function<TResult<>()> confirm;
  if (loadsBefore) confirm = [&host, &loadsBefore] { return ConfirmReload(host, *loadsBefore); };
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

// What a run puts in place: the configuration as it is and as it is to be, and the rule file.
struct TNext {
  TPrevious Previous;
  std::string Config;
  TRuleFileState Rules;
};

// Alerts go to Debian's Alertmanager where it is installed and none is named yet.
TResult<std::string> AddAlertmanager(platform::TPlatform& host, std::string next) {
  if (!AlertmanagerInstalled(host)) return next;
  std::string amVerb;
  TRY(SetUpAlertmanager(host, amVerb));
  TRY_VALUE(const bool named, HasAlertmanager(next).As(ErrorKind::ReadFile, T("read file"), kPrometheusConfig));
  if (named) return next;
  return InsertAlertmanager(next, kAlertmanagerTarget).As(ErrorKind::WriteFile, T("making file"), kPrometheusConfig);
}

// The rules and the configuration that lists them (both staged in files) are checked together,
// then put in place, and the server takes them; verb: what was done to the server.
TResult<> PutInPlace(platform::TPlatform& host, TStagedFiles& files, const TNext& next, std::string& verb) {
  const TRuleFileState& rules = next.Rules;
  TRY_VALUE(const bool changed, ApplyConfig(files, next.Previous, next.Config, rules.Changed));
  if (TResult<> placed = PlaceRuleFile(files, rules); !placed) {
    // The file's own failure is what the run reports; the configuration goes back with it, or
    // stays, which the next run's check shows.
    std::ignore = files.RollBack();
    return placed;
  }
  return BringUpPrometheus(host, files, changed || rules.Changed, verb);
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
  TRY_VALUE(next.Config, AddAlertmanager(host, std::move(next.Config)));
  TRY_VALUE(next.Rules, PrepareRuleFile(host, files));
  std::string verb;
  TRY(PutInPlace(host, files, next, verb));
  TSummaryItems items = jobs.Counts.Items();
  items.emplace_back(T("alert rules"), std::to_string(AlertRules().size()));
  LogSummary(kSectionName, items);
  return {};
}

TResult<> UnconfigurePrometheus(platform::TPlatform& host) {
  const auto before = host.Changes.Mark();
  TStagedFiles files(host);
  TNext next;
  TRY_VALUE(next.Previous, ReadPrevious(host.Changes));
  next.Config = DefaultConfig() + "\n";
  TRY_VALUE(next.Rules, PrepareNoRuleFile(host));
  std::string verb;
  TRY(PutInPlace(host, files, next, verb));
  TUnitsDone units;
  units.Note(verb, kUnit);
  LogSummary(kSectionName, units.Items(host.Changes.ChangesSince(before)));
  return {};
}

}  // namespace prometheus
