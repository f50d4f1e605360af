#include "src/prometheus/alertmanager_reload.h"

#include "platform/services.h"
#include "src/prometheus/alertmanager.h"
#include "src/prometheus/alertmanager_counters.h"
#include "src/units.h"
#include "utils/catalog.h"

namespace prometheus {

namespace {

std::optional<TConfigLoad> Loaded(platform::TPlatform& host, const std::string& url) {
  const auto answer = host.Http.Get(url + "/metrics");
  if (!answer || answer->Status != 200) return std::nullopt;
  return ReadConfigLoad(answer->Body);
}

// Whether Alertmanager runs the file of that hash now; BringUp adds its journal lines (with its
// words for a refused file) to a failure.
platform::TResult<> Confirm(platform::TPlatform& host, const std::string& url, double hash,
                            const std::optional<TConfigLoad>& before) {
  const platform::TLook end = platform::PollUntil(host.Commands, host.Timing, [&](long) -> platform::TLook {
    const auto now = Loaded(host, url);
    if (!now) return {};
    if (now->Hash == hash && now->Successful == true) return {true};
    const bool wasGood = !before || before->Successful != false;
    if (wasGood && now->Successful == false) return platform::FailedLook("alertmanager_config_last_reload_successful 0");
    return {};
  });
  if (!end.Done) return platform::FailedLook(T("Alertmanager did not load the new configuration in time")).Outcome;
  return end.Outcome;
}

}  // namespace

platform::TResult<> LoadAlertmanagerConfig(platform::TPlatform& host, const std::string& url, const std::string& text) {
  const std::optional<TConfigLoad> before = Loaded(host, url);
  const double hash = ConfigHash(text);
  std::string verb;
  return BringUp(host, kAlertmanagerUnit, true, true, verb, [&] { return Confirm(host, url, hash, before); });
}

}  // namespace prometheus
