#include "src/prometheus/section.h"

#include <ctime>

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
// the unit can, else by a restart. When the server does not take it or does not come up, the
// previous configuration goes back and the server takes that one the same way: a server that
// refused a reload still runs what it had, and a reload puts it back without a restart.
TStatus BringUpPrometheus(platform::TPlatform& host, const TPrevious& previous, const TRuleFileState& rules,
                          bool changed, std::string& verb) {
  const auto loadsBefore = changed ? ReadLoads(host.Commands) : std::nullopt;
  const long since = static_cast<long>(std::time(nullptr));
  TStatus status = BringUp(host, kUnit, changed, true, verb);
  if (!status && verb == "reload" && loadsBefore) {
    if (utils::Error err = ConfirmReload(host, *loadsBefore)) status = UnitFailure(host, kUnit, verb, *err, since);
  }
  if (!status || !changed) return status;
  utils::Error restored = RestoreConfig(host, previous);
  if (const utils::Error rulesBack = RestoreRuleFile(host, rules); !restored) restored = rulesBack;
  UnitAction(host, verb == "reload" ? "reload" : "restart", kUnit);
  status->Details.push_back(restored ? T("the previous configuration could not be put back") + ": " + *restored
                                     : T("the previous configuration was put back") + ": " + kPrometheusConfig);
  return status;
}

}  // namespace

TStatus PrometheusSection(Mode mode, const TOptions& options, platform::TPlatform& host) {
  LogEntering(": PROMETHEUS");
  const uint64_t before = host.Disk.ChangeCount();
  TPrevious previous;
  std::string next;
  TJobCounts counts;
  TRuleFileState rules;
  if (mode == Mode::Configure) {
    // Without curl every probe would fail, and each host would be skipped without a word.
    TRY(RequirePrograms(host.Commands, {{"nmap", "nmap"}, {"curl", "curl"}}));
    std::vector<std::string> hosts;
    TRY(DiscoverNodes(options, host, hosts));
    TRY(ReadPrevious(host.Disk, previous));
    if (!previous) {
      return TFailure{ExitCode::ReadFile, T("read file") + ": " + kPrometheusConfig,
                      utils::SysError("open", kPrometheusConfig, ENOENT)};
    }
    // Every new job goes in with one write, after all probes.
    std::string withJobs;
    TRY(AddScrapeJobs(hosts, options.Port, host, *previous, withJobs, counts));
    TRY(ListRuleFile(withJobs, next));
    // Alerts go to Debian's Alertmanager where it is installed and none is named yet.
    if (AlertmanagerInstalled(host)) {
      std::string amVerb;
      TRY(SetUpAlertmanager(host, amVerb));
      auto [named, namedErr] = HasAlertmanager(next);
      TRY(ErrorCheck(namedErr, T("read file") + ": " + kPrometheusConfig, ExitCode::ReadFile));
      if (!named) {
        utils::Error err;
        next = InsertAlertmanager(next, kAlertmanagerTarget, err);
        TRY(ErrorCheck(err, T("making file") + ": " + kPrometheusConfig, ExitCode::WriteFile));
      }
    }
    TRY(PrepareRuleFile(host, rules));
  } else {
    TRY(ReadPrevious(host.Disk, previous));
    next = DefaultConfig() + "\n";
    TRY(PrepareNoRuleFile(host, rules));
  }
  // The rules and the configuration that lists them are checked together, then put in place.
  bool changed = false;
  const auto checkAs = rules.Beside.empty() ? std::nullopt : std::optional<TCheckAs>({kRuleFile, rules.Beside});
  TRY(ApplyConfig(host, previous, next, changed, checkAs, rules.Changed));
  if (const TStatus placed = PlaceRuleFile(host, rules)) {
    if (changed) RestoreConfig(host, previous);
    return placed;
  }
  std::string verb;
  TRY(BringUpPrometheus(host, previous, rules, changed || rules.Changed, verb));
  if (mode == Mode::Configure) {
    TSummaryItems items = counts.Items();
    items.emplace_back(T("alert rules"), std::to_string(AlertRules().size()));
    LogSummary("prometheus", items);
  } else {
    TUnitsDone units;
    units.Note(verb, kUnit);
    LogSummary("prometheus", units.Items(host.Disk.ChangeCount() - before));
  }
  return std::nullopt;
}

}  // namespace prometheus
