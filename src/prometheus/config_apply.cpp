#include "src/prometheus/config_apply.h"

#include <algorithm>
#include <cmath>
#include <set>

#include "platform/services.h"
#include "src/prometheus/config_text.h"
#include "src/prometheus/paths.h"
#include "src/prometheus/rule_files.h"
#include "src/prometheus/tools.h"
#include "src/status/metrics_text.h"
#include "utils/catalog.h"

namespace prometheus {

namespace {

const std::string kReloadTime = "prometheus_config_last_reload_success_timestamp_seconds";
const std::string kReloadOk = "prometheus_config_last_reload_successful";
const std::string kFileMtime = "prometheus_sd_file_mtime_seconds";
const std::string kFileScans = "prometheus_sd_file_scan_duration_seconds_count";
const std::string kFileErrors = "prometheus_sd_file_read_errors_total";
const std::string kSent = "prometheus_remote_storage_queue_highest_sent_timestamp_seconds";
const std::string kFailed = "prometheus_remote_storage_samples_failed_total";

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

// Sums the samples of name whose labels hold label=value (every sample where label is empty).
std::optional<double> Sum(const std::vector<status::TSample>& samples, const std::string& name,
                          const std::string& label = "", const std::string& value = "") {
  std::optional<double> sum;
  for (const status::TSample& sample : samples) {
    if (sample.Name != name) continue;
    if (!label.empty()) {
      const auto it = sample.Labels.find(label);
      if (it == sample.Labels.end() || it->second != value) continue;
    }
    sum = sum.value_or(0) + sample.Value;
  }
  return sum;
}

// The server's metrics answer in milliseconds, and it takes the file form's reload in 7 to 47 ms
// and a new discovery file in 14 ms to a second: they are looked at more often than a unit's state.
platform::TUnitTiming MetricsTiming(const platform::TUnitTiming& timing) {
  platform::TUnitTiming often = timing;
  often.Poll = std::max(std::chrono::milliseconds(1), timing.Poll / 8);
  return often;
}

}  // namespace

platform::TResult<bool> StageConfig(TStagedFiles& files, const TPrevious& previous, const std::string& next,
                                    bool force) {
  const bool changed = !previous || *previous != next;
  if (!changed && !force) return false;
  // An unchanged text is only checked, with the new files it names.
  if (changed) TRY(files.Stage(kPrometheusConfig, next));
  TRY_VALUE(const std::optional<std::string> checked, NamingStaged(next, files));
  // promtool's check of the configuration covers the rule files it names; a new rule file that
  // the text does not reach is checked by itself.
  const std::string rules = files.StagedOf(kRuleFile);
  if (!rules.empty() && (!checked || checked->find(rules) == std::string::npos)) TRY(files.Check(kRuleFile, RulesCheck()));
  if (checked || !changed) {
    TRY(files.CheckAs(kPrometheusConfig, checked.value_or(next), ConfigCheck()));
  } else {
    TRY(files.Check(kPrometheusConfig, ConfigCheck()));
  }
  return changed;
}

std::optional<TServerMetrics> ReadServer(platform::TPlatform& host, const std::string& base) {
  const auto answer = host.Http.Get(base + "/metrics");
  if (!answer || answer->Status != 200) return std::nullopt;
  const auto samples =
      status::ParseSamples(answer->Body, {kReloadTime, kReloadOk, kFileMtime, kFileScans, kFileErrors, kSent, kFailed});
  const auto stamp = Sum(samples, kReloadTime);
  if (!stamp) return std::nullopt;
  TServerMetrics server;
  const auto successful = Sum(samples, kReloadOk);
  server.Loads = {*stamp, !successful || *successful != 0};
  server.FileMtime = Sum(samples, kFileMtime, "filename", kTargetsFile);
  server.FileScans = Sum(samples, kFileScans).value_or(0);
  server.FileErrors = Sum(samples, kFileErrors).value_or(0);
  server.Sent = Sum(samples, kSent, "remote_name", kRemoteWriteName);
  server.Failed = Sum(samples, kFailed, "remote_name", kRemoteWriteName).value_or(0);
  return server;
}

std::optional<TLoads> ReadLoads(platform::TPlatform& host, const std::string& base) {
  const auto server = ReadServer(host, base);
  if (!server) return std::nullopt;
  return server->Loads;
}

platform::TResult<> ConfirmReload(platform::TPlatform& host, const std::string& base, const TLoads& before) {
  const platform::TUnitTiming often = MetricsTiming(host.Timing);
  const platform::TLook end = platform::PollUntil(host.Commands, often, [&](long) -> platform::TLook {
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

platform::TResult<> ConfirmFileRead(platform::TPlatform& host, const std::string& base, const TServerMetrics& before,
                                    int64_t mtime) {
  const platform::TUnitTiming often = MetricsTiming(host.Timing);
  const platform::TLook end = platform::PollUntil(host.Commands, often, [&](long) -> platform::TLook {
    const auto now = ReadServer(host, base);
    if (!now) return {};
    if (now->FileErrors > before.FileErrors) return platform::FailedLook(kFileErrors + " rose");
    return {now->FileMtime && *now->FileMtime == static_cast<double>(mtime) && now->FileScans > before.FileScans};
  });
  if (!end.Done) return platform::FailedLook(T("Prometheus did not read the new discovery file in time")).Outcome;
  return end.Outcome;
}

platform::TResult<> ConfirmSamples(platform::TPlatform& host, const std::string& base, const TServerMetrics& before,
                                   double since) {
  // The samples of a batch the store refuses count as failed only once its answer came: a sample
  // handed over is taken as delivered when the next look still sees no failure.
  bool handed = false;
  const platform::TLook end = platform::PollUntil(host.Commands, host.Timing, [&](long) -> platform::TLook {
    const auto now = ReadServer(host, base);
    if (!now) return {};
    if (now->Failed > before.Failed) {
      return platform::FailedLook(Tf("the store refused %s samples", std::to_string(std::lround(now->Failed - before.Failed))));
    }
    if (handed) return {true};
    handed = now->Sent && *now->Sent > since;
    return {};
  });
  if (!end.Done) return platform::FailedLook(T("no sample reached the store in time")).Outcome;
  return end.Outcome;
}

}  // namespace prometheus
