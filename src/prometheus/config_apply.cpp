#include "src/prometheus/config_apply.h"

#include <re2/re2.h>

#include "platform/services.h"
#include "src/prometheus/config_text.h"
#include "src/prometheus/paths.h"
#include "src/prometheus/rule_files.h"
#include "src/prometheus/tools.h"
#include "utils/catalog.h"

namespace prometheus {

namespace {

// A metric's value from Prometheus's text exposition, when it is there.
std::optional<double> Metric(const std::string& page, const std::string& name) {
  const RE2 line("(?m)^" + RE2::QuoteMeta(name) + R"( ([0-9.eE+-]+)$)");
  std::string value;
  if (!RE2::PartialMatch(page, line, &value)) return std::nullopt;
  try {
    return std::stod(value);
  } catch (...) {
    return std::nullopt;
  }
}

// The text promtool checks: next, naming each file staged beside its target where next names
// the target: the rule file under whatever spelling or pattern of rule_files loads it (the one
// it replaces no more), any other by its path or, relative to the configuration, by its name.
// Nothing where next names none of them.
platform::TResult<std::optional<std::string>> NamingStaged(const std::string& next, const TStagedFiles& files) {
  std::optional<std::string> text;
  for (const auto& [target, beside] : files.Staged()) {
    if (target == kPrometheusConfig) continue;
    if (target == kRuleFile) {
      TRY_VALUE(const auto entries, RuleFiles(text.value_or(next)).As(platform::ErrorKind::ReadFile, T("read file"), kPrometheusConfig));
      TRY_VALUE(text, WithRuleFiles(text.value_or(next), RuleFilesForCheck(files.Disk(), entries, beside))
                          .As(platform::ErrorKind::WriteFile, T("making file"), kPrometheusConfig));
      continue;
    }
    std::string named = target;
    if (next.find(named) == std::string::npos) named = named.substr(named.rfind('/') + 1);
    if (named.empty() || next.find(named) == std::string::npos) continue;
    if (!text) text = next;
    for (size_t at = 0; (at = text->find(named, at)) != std::string::npos; at += beside.size()) {
      text->replace(at, named.size(), beside);
    }
  }
  return text;
}

}  // namespace

platform::TResult<bool> StageConfig(TStagedFiles& files, const TPrevious& previous, const std::string& next,
                                    bool force) {
  const bool changed = !previous || *previous != next;
  if (!changed && !force) return false;
  TRY(files.Stage(kPrometheusConfig, next));
  TRY_VALUE(const std::optional<std::string> checked, NamingStaged(next, files));
  if (checked) {
    TRY(files.CheckAs(kPrometheusConfig, *checked, ConfigCheck()));
  } else {
    TRY(files.Check(kPrometheusConfig, ConfigCheck()));
  }
  return changed;
}

std::optional<TLoads> ReadLoads(platform::TPlatform& host, const std::string& base) {
  const auto answer = host.Http.Get(base + "/metrics");
  if (!answer) return std::nullopt;
  const std::string& page = answer->Body;
  const auto stamp = Metric(page, "prometheus_config_last_reload_success_timestamp_seconds");
  if (!stamp) return std::nullopt;
  const auto successful = Metric(page, "prometheus_config_last_reload_successful");
  return TLoads{*stamp, !successful || *successful != 0};
}

platform::TResult<> ConfirmReload(platform::TPlatform& host, const std::string& base, const TLoads& before) {
  const platform::TLook end = platform::PollUntil(host.Commands, host.Timing, [&](long) -> platform::TLook {
    const auto now = ReadLoads(host, base);
    if (!now) {
      // A server the reload killed answers no more: waiting on its metrics would only take time.
      auto state = platform::ShowUnit(host.Commands, "prometheus", "ActiveState,SubState,Result");
      if (state["ActiveState"] == "failed" || state["ActiveState"] == "inactive") {
        return platform::FailedLook("ActiveState=" + state["ActiveState"] + " SubState=" + state["SubState"] +
                                    " Result=" + state["Result"]);
      }
      return {};
    }
    if (now->LastSuccess > before.LastSuccess) return {true};
    if (before.LastSucceeded && !now->LastSucceeded) return platform::FailedLook("prometheus_config_last_reload_successful 0");
    return {};
  });
  if (!end.Done) return platform::FailedLook("the new configuration was not loaded in time").Outcome;
  return end.Outcome;
}

}  // namespace prometheus
