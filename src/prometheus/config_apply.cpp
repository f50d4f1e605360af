#include "src/prometheus/config_apply.h"

#include <re2/re2.h>

#include <sstream>

#include "logging/logger.h"
#include "platform/services.h"
#include "src/prometheus/paths.h"
#include "utils/catalog.h"
#include "utils/quote.h"
#include "utils/text.h"

namespace prometheus {

namespace {

constexpr char kMetrics[] = "curl --noproxy '*' --silent --max-time 2 http://localhost:9090/metrics";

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

}  // namespace

TResult<bool> ApplyConfig(platform::TPlatform& host, const TPrevious& previous, const std::string& next,
                          const std::optional<TCheckAs>& checkAs, bool force) {
  const bool changed = !previous || *previous != next;
  if (!changed && !force) return false;
  const std::string making = T("making file") + ": " + kPrometheusConfig;
  auto [beside, writeErr] = host.Changes.WriteBeside(kPrometheusConfig, next);
  TRY(ErrorCheck(writeErr, making, ExitCode::WriteFile));
  // The text promtool checks: the new one, naming the files not yet in place where they lie now.
  std::string checked = beside;
  // Named by its path, or relative to the configuration by its name.
  std::string named = checkAs ? checkAs->Path : "";
  if (checkAs && next.find(named) == std::string::npos) named = named.substr(named.rfind('/') + 1);
  if (checkAs && !named.empty() && next.find(named) != std::string::npos) {
    std::string text = next;
    for (size_t at = 0; (at = text.find(named, at)) != std::string::npos; at += checkAs->Beside.size()) {
      text.replace(at, named.size(), checkAs->Beside);
    }
    auto [copy, copyErr] = host.Changes.WriteBeside(kPrometheusConfig, text);
    TRY(ErrorCheck(copyErr, making, ExitCode::WriteFile));
    checked = copy;
  }

  if (host.Commands.Query("command -v promtool").first.empty()) {
    logging::Alert({std::nullopt, "warn", T("promtool is not installed: the configuration is not checked")});
  } else {
    auto [report, refused] = host.Commands.Query("promtool check config " + utils::ShellQuote(checked) + " 2>&1");
    if (refused) {
      host.Changes.RemoveAll(beside);
      if (checked != beside) host.Changes.RemoveAll(checked);
      return TFailed{{ExitCode::Command, T("promtool refused the configuration") + ": " + kPrometheusConfig, *refused,
                       utils::NonEmptyLines(report)}};
    }
  }
  if (!changed) return false;
  TRY(ErrorCheck(host.Changes.Replace(beside, kPrometheusConfig), making, ExitCode::WriteFile));
  return true;
}

std::optional<TLoads> ReadLoads(platform::TCommands& commands) {
  auto [page, err] = commands.Query(kMetrics);
  if (err) return std::nullopt;
  const auto stamp = Metric(page, "prometheus_config_last_reload_success_timestamp_seconds");
  if (!stamp) return std::nullopt;
  const auto successful = Metric(page, "prometheus_config_last_reload_successful");
  return TLoads{*stamp, !successful || *successful != 0};
}

utils::Error ConfirmReload(platform::TPlatform& host, const TLoads& before) {
  const platform::TLook end = platform::PollUntil(host.Commands, host.Timing, [&](long) -> platform::TLook {
    const auto now = ReadLoads(host.Commands);
    if (!now) {
      // A server the reload killed answers no more: waiting on its metrics would only take time.
      auto state = platform::ShowUnit(host.Commands, "prometheus", "ActiveState,SubState,Result");
      if (state["ActiveState"] == "failed" || state["ActiveState"] == "inactive") {
        return {true, "ActiveState=" + state["ActiveState"] + " SubState=" + state["SubState"] + " Result=" + state["Result"]};
      }
      return {};
    }
    if (now->LastSuccess > before.LastSuccess) return {true, std::nullopt};
    if (before.LastSucceeded && !now->LastSucceeded) return {true, "prometheus_config_last_reload_successful 0"};
    return {};
  });
  return end.Done ? end.Err : utils::Error("the new configuration was not loaded in time");
}

}  // namespace prometheus
