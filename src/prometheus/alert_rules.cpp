#include "src/prometheus/alert_rules.h"

#include <algorithm>
#include <vector>

#include "src/prometheus/alert_rules_text.h"
#include "src/prometheus/config_text.h"
#include "src/prometheus/paths.h"
#include "src/prometheus/rule_files.h"
#include "src/prometheus/tools.h"
#include "utils/catalog.h"
#include "utils/path.h"
#include "utils/text.h"

namespace prometheus {

using platform::ErrorKind;

bool ListsRuleFile(const std::string& config) {
  const auto entries = RuleFiles(config).value_or(std::vector<std::string>{});
  return std::any_of(entries.begin(), entries.end(), [](const std::string& entry) { return LoadsRuleFile(entry, kRuleFile); });
}

platform::TResult<std::string> ListRuleFile(const std::string& config) {
  std::string next = config;
  if (!ListsRuleFile(config)) {
    TRY_VALUE(next, InsertRuleFile(config, kRuleFile).As(ErrorKind::WriteFile, T("making file"), kPrometheusConfig));
  }
  TRY(CheckRuleFilesLoadNoOtherFile(RuleFiles(next).value_or(std::vector<std::string>{})));
  return next;
}

platform::TResult<TRuleFileState> PrepareRuleFile(platform::TPlatform& host, TStagedFiles& files, bool heartbeat) {
  TRuleFileState rules;
  TRY_VALUE(rules.Previous,
            platform::ReadIfPresent(host.Changes, kRuleFile).As(ErrorKind::ReadFile, T("read file"), kRuleFile));
  rules.Next = AlertRulesText(T, heartbeat);
  rules.Changed = !rules.Previous || *rules.Previous != rules.Next;
  // Rules in place as they are were checked when they were put there; new ones are checked with
  // the configuration that lists them (StageConfig).
  if (!rules.Changed) return rules;
  // Prometheus reads it as its own user, whatever the umask of the run; the owner stays.
  TRY_VALUE(const platform::TStat st, host.Changes.Stat(kRuleFile).As(ErrorKind::ReadFile, T("read file"), kRuleFile));
  const platform::TFileAccess access{0644, st.Type == platform::Kind::File ? st.Owner : 0,
                                     st.Type == platform::Kind::File ? st.Group : 0};
  TRY(files.Stage(kRuleFile, rules.Next, {.Access = access}));
  rules.Staged = true;
  return rules;
}

platform::TResult<TRuleFileState> PrepareNoRuleFile(platform::TPlatform& host) {
  TRuleFileState rules;
  TRY_VALUE(rules.Previous,
            platform::ReadIfPresent(host.Changes, kRuleFile).As(ErrorKind::ReadFile, T("read file"), kRuleFile));
  rules.Changed = rules.Previous.has_value();
  return rules;
}

platform::TResult<> PlaceRuleFile(TStagedFiles& files, const TRuleFileState& rules) {
  if (!rules.Changed) return {};
  if (!rules.Staged) return files.Remove(kRuleFile);
  return files.Replace(kRuleFile);
}

}  // namespace prometheus
