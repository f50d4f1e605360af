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
#include "src/prometheus/paths.h"
#include "src/programs.h"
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

// The new configuration: a job for each new node that answers, the rule file listed, and
// Debian's Alertmanager named where it is installed and no Alertmanager is named yet.
TResult<std::string> ConfiguredText(platform::TPlatform& host, const std::vector<std::string>& hosts, uint16_t port,
                                    const std::string& previous, TJobCounts& counts) {
  // Every new job goes in with one write, after all probes.
  TRY_VALUE(TScrapeJobs jobs, AddScrapeJobs(hosts, port, host, previous));
  counts = jobs.Counts;
  TRY_VALUE(std::string next, ListRuleFile(jobs.Next));
  if (!AlertmanagerInstalled(host)) return next;
  std::string amVerb;
  TRY(SetUpAlertmanager(host, amVerb));
  TRY_VALUE(const bool named,
            HasAlertmanager(next).As(ErrorKind::ReadFile, T("read file"), kPrometheusConfig));
  if (named) return next;
  return InsertAlertmanager(next, kAlertmanagerTarget).As(ErrorKind::WriteFile, T("making file"), kPrometheusConfig);
}

}  // namespace

TResult<> PrometheusSection(Mode mode, const TScanPlan& scan, platform::TPlatform& host) {
  LogEntering(": PROMETHEUS");
  const auto before = host.Changes.Mark();
  TStagedFiles files(host);
  TPrevious previous;
  std::string next;
  TJobCounts counts;
  TRuleFileState rules;
  if (mode == Mode::Configure) {
    // Without curl every probe would fail, and each host would be skipped without a word.
    TRY(RequirePrograms(host.Commands, {{"nmap", "nmap"}, {"curl", "curl"}}));
    TRY_VALUE(const std::vector<std::string> hosts, DiscoverNodes(scan, host));
    TRY_VALUE(previous, ReadPrevious(host.Changes));
    if (!previous) {
      return platform::Fail(platform::SysError(ErrorKind::ReadFile, "open", kPrometheusConfig, ENOENT)
                                .As(ErrorKind::ReadFile, T("read file"), kPrometheusConfig));
    }
    TRY_VALUE(next, ConfiguredText(host, hosts, scan.Port, *previous, counts));
    TRY_VALUE(rules, PrepareRuleFile(host, files));
  } else {
    TRY_VALUE(previous, ReadPrevious(host.Changes));
    next = DefaultConfig() + "\n";
    TRY_VALUE(rules, PrepareNoRuleFile(host));
  }
  // The rules and the configuration that lists them are checked together, then put in place.
  TRY_VALUE(const bool changed, ApplyConfig(files, previous, next, rules.Changed));
  if (TResult<> placed = PlaceRuleFile(host, files, rules); !placed) {
    // The file's own failure is what the run reports; the configuration goes back with it, or
    // stays, which the next run's check shows.
    std::ignore = files.RollBack();
    return placed;
  }
  std::string verb;
  TRY(BringUpPrometheus(host, files, changed || rules.Changed, verb));
  if (mode == Mode::Configure) {
    TSummaryItems items = counts.Items();
    items.emplace_back(T("alert rules"), std::to_string(AlertRules().size()));
    LogSummary("prometheus", items);
  } else {
    TUnitsDone units;
    units.Note(verb, kUnit);
    LogSummary("prometheus", units.Items(host.Changes.ChangesSince(before)));
  }
  return {};
}

}  // namespace prometheus
