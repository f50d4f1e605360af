#include "src/prometheus/section.h"

#include "src/prometheus/alert_rules.h"
#include "src/prometheus/alert_rules_text.h"
#include "src/prometheus/next_state.h"
#include "src/prometheus/paths.h"
#include "src/prometheus/put_in_place.h"
#include "src/staged_files.h"
#include "src/summary.h"
#include "src/units.h"
#include "utils/catalog.h"

namespace prometheus {

using platform::ErrorKind;
using platform::TResult;

TResult<> ConfigurePrometheus(const TSettings& settings, platform::TPlatform& host) {
  TStagedFiles files(host);
  TJobCounts counts;
  TRY_VALUE(TNext next, NextConfigured(settings, host, counts));
  TRY_VALUE(next.Rules, PrepareRuleFile(host, files));
  std::string verb;
  TRY(PutInPlace(host, files, next, verb));
  TSummaryItems items = counts.Items();
  items.emplace_back(T("alert rules"), std::to_string(AlertRules().size()));
  LogSummary(kSectionName, items);
  return {};
}

TResult<> UnconfigurePrometheus(platform::TPlatform& host) {
  const auto before = host.Changes.Mark();
  TStagedFiles files(host);
  TRY_VALUE(TNext next, NextUnconfigured(host));
  TRY_VALUE(next.Rules, PrepareNoRuleFile(host));
  std::string verb;
  TRY(PutInPlace(host, files, next, verb));
  // What only the tool's configuration named: the store's password and the discovery file's
  // staging directory.
  for (const char* path : {kRemoteWritePassword, kStagingDir}) {
    TRY(host.Changes.RemoveAll(path).As(ErrorKind::RemoveFile, T("remove file"), path));
  }
  TUnitsDone units;
  units.Note(verb, "prometheus");
  LogSummary(kSectionName, units.Items(host.Changes.ChangesSince(before)));
  return {};
}

}  // namespace prometheus
