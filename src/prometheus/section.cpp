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
#include "src/summary.h"
#include "src/units.h"
#include "utils/catalog.h"

namespace prometheus {

namespace {

constexpr char kUnit[] = "prometheus";

// The configuration as it is; a missing file is no text (unconfigure writes one).
TStatus ReadPrevious(platform::TDisk& disk, TPrevious& previous) {
  auto [st, statErr] = disk.Stat(kPrometheusConfig);
  if (!statErr && st.Type == platform::Kind::Absent) return std::nullopt;
  std::string text;
  TRY(ErrorCheck(statErr ? statErr : disk.Read(kPrometheusConfig, text), T("read file") + ": " + kPrometheusConfig,
                 ExitCode::ReadFile));
  previous = std::move(text);
  return std::nullopt;
}

// The server runs the configuration as it now stands: a changed one is taken by a reload where
// the unit can, else by a restart. A reload is confirmed by the server's own metrics; a
// confirmed reload left the process as it was, so it needs no settle time. When the server does
// not take the configuration or does not come up, the previous configuration goes back and the
// server takes that one the same way: a server that refused a reload still runs what it had,
// and a reload puts it back without a restart; a server the failure left down is started on it
// and must come up like after any start. The rule file goes back with the configuration.
TStatus BringUpPrometheus(platform::TPlatform& host, platform::TChangeSet::TMark mark, bool changed, std::string& verb) {
  const auto loadsBefore = changed ? ReadLoads(host.Commands) : std::nullopt;
  std::function<utils::Error()> confirm;
  if (loadsBefore) confirm = [&host, &loadsBefore] { return ConfirmReload(host, *loadsBefore); };
  TStatus status = BringUp(host, kUnit, changed, true, verb, confirm);
  if (!status || !changed) return status;
  utils::Error restored = host.Changes.RestoreTo(mark, kPrometheusConfig);
  if (const utils::Error rulesBack = host.Changes.RestoreTo(mark, kRuleFile); !restored) restored = rulesBack;
  std::string again;
  TStatus back = BringUp(host, kUnit, true, verb == "reload", again);
  status->Details.push_back(restored ? T("the previous configuration could not be put back") + ": " + *restored
                                     : T("the previous configuration was put back") + ": " + kPrometheusConfig);
  if (back) {
    status->Details.push_back(back->Message + ": " + back->Err);
    status->Details.insert(status->Details.end(), back->Details.begin(), back->Details.end());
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
TStatus AddAlertmanager(platform::TPlatform& host, std::string& next) {
  if (!AlertmanagerInstalled(host)) return std::nullopt;
  std::string amVerb;
  TRY(SetUpAlertmanager(host, amVerb));
  auto [named, namedErr] = HasAlertmanager(next);
  TRY(ErrorCheck(namedErr, T("read file") + ": " + kPrometheusConfig, ExitCode::ReadFile));
  if (!named) {
    utils::Error err;
    next = InsertAlertmanager(next, kAlertmanagerTarget, err);
    TRY(ErrorCheck(err, T("making file") + ": " + kPrometheusConfig, ExitCode::WriteFile));
  }
  return std::nullopt;
}

// The rules and the configuration that lists them are checked together, then put in place, and
// the server takes them; verb: what was done to the server.
TStatus PutInPlace(platform::TPlatform& host, const TNext& next, std::string& verb) {
  const TRuleFileState& rules = next.Rules;
  const auto applied = host.Changes.Mark();
  const auto checkAs = rules.Beside.empty() ? std::nullopt : std::optional<TCheckAs>({kRuleFile, rules.Beside});
  TRY_VALUE(const bool changed, ApplyConfig(host, next.Previous, next.Config, checkAs, rules.Changed));
  if (const TStatus placed = PlaceRuleFile(host, rules)) {
    host.Changes.RestoreTo(applied, kPrometheusConfig);
    return placed;
  }
  return BringUpPrometheus(host, applied, changed || rules.Changed, verb);
}

}  // namespace

TStatus ConfigurePrometheus(const TSettings& settings, platform::TPlatform& host) {
  const TScanPlan& scan = settings.Scan;
  TNext next;
  TRY_VALUE(const std::vector<std::string> hosts, DiscoverNodes(scan, host));
  TRY(ReadPrevious(host.Changes, next.Previous));
  if (!next.Previous) {
    return TFailure{ExitCode::ReadFile, T("read file") + ": " + kPrometheusConfig,
                    utils::SysError("open", kPrometheusConfig, ENOENT)};
  }
  // Every new job goes in with one write, after all probes.
  TRY_VALUE(TScrapeJobs jobs, AddScrapeJobs(hosts, scan.Port, host, *next.Previous));
  TRY(ListRuleFile(jobs.Next, next.Config));
  TRY(AddAlertmanager(host, next.Config));
  TRY(PrepareRuleFile(host, next.Rules));
  std::string verb;
  TRY(PutInPlace(host, next, verb));
  TSummaryItems items = jobs.Counts.Items();
  items.emplace_back(T("alert rules"), std::to_string(AlertRules().size()));
  LogSummary(kSectionName, items);
  return std::nullopt;
}

TStatus UnconfigurePrometheus(platform::TPlatform& host) {
  const auto before = host.Changes.Mark();
  TNext next;
  TRY(ReadPrevious(host.Changes, next.Previous));
  next.Config = DefaultConfig() + "\n";
  TRY(PrepareNoRuleFile(host, next.Rules));
  std::string verb;
  TRY(PutInPlace(host, next, verb));
  TUnitsDone units;
  units.Note(verb, kUnit);
  LogSummary(kSectionName, units.Items(host.Changes.ChangesSince(before)));
  return std::nullopt;
}

}  // namespace prometheus
