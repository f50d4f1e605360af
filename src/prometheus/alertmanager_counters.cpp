#include "src/prometheus/alertmanager_counters.h"

#include <cstdint>

#include "src/status/metrics_text.h"
#include "utils/checksum.h"

namespace prometheus {

namespace {

constexpr char kNotifications[] = "alertmanager_notifications_total";
constexpr char kNotificationsFailed[] = "alertmanager_notifications_failed_total";
constexpr char kRequests[] = "alertmanager_notification_requests_total";
constexpr char kRequestsFailed[] = "alertmanager_notification_requests_failed_total";
constexpr char kEnded[] = "alertmanager_notification_latency_seconds_count";

}  // namespace

TCounters ReadCounters(std::string_view metrics) {
  TCounters counters;
  for (const status::TSample& sample :
       status::ParseSamples(metrics, {kNotifications, kNotificationsFailed, kRequests, kRequestsFailed, kEnded})) {
    const auto kind = sample.Labels.find("integration");
    if (kind == sample.Labels.end()) continue;
    TKindCounts& counts = counters[kind->second];
    double TKindCounts::*field = sample.Name == kNotifications         ? &TKindCounts::Notifications
                                 : sample.Name == kNotificationsFailed ? &TKindCounts::NotificationsFailed
                                 : sample.Name == kRequests            ? &TKindCounts::Requests
                                 : sample.Name == kEnded               ? &TKindCounts::Ended
                                                                       : &TKindCounts::RequestsFailed;
    counts.*field = sample.Value;
  }
  return counters;
}

TCounters Since(const TCounters& earlier, const TCounters& later) {
  TCounters change;
  for (const auto& [kind, now] : later) {
    const auto before = earlier.find(kind);
    const TKindCounts was = before == earlier.end() ? TKindCounts{} : before->second;
    change[kind] = {now.Notifications - was.Notifications, now.NotificationsFailed - was.NotificationsFailed,
                    now.Requests - was.Requests, now.RequestsFailed - was.RequestsFailed, now.Ended - was.Ended};
  }
  return change;
}

TConfigLoad ReadConfigLoad(std::string_view metrics) {
  TConfigLoad load;
  for (const status::TSample& sample :
       status::ParseSamples(metrics, {"alertmanager_config_last_reload_successful", "alertmanager_config_hash"})) {
    if (sample.Name == "alertmanager_config_hash") {
      load.Hash = sample.Value;
    } else {
      load.Successful = sample.Value == 1;
    }
  }
  return load;
}

double ConfigHash(std::string_view text) {
  const std::string hex = utils::Md5Hex({text});
  uint64_t value = 0;
  for (int i = 5; i >= 0; --i) value = (value << 8) | std::stoul(hex.substr(static_cast<size_t>(i) * 2, 2), nullptr, 16);
  return static_cast<double>(value);
}

}  // namespace prometheus
