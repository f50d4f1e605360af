#pragma once
// What Alertmanager's own /metrics page says of its notifications and its configuration. Its
// counters are by integration kind only ("email", "webhook"), start again at 0 with each start,
// and count a failure of a notification only when its retries give up; a failed request (each
// attempt) is counted at once.
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace prometheus {

struct TKindCounts {
  double Notifications = 0;        // alertmanager_notifications_total: attempted
  double NotificationsFailed = 0;  // alertmanager_notifications_failed_total: given up
  double Requests = 0;             // alertmanager_notification_requests_total: each try
  double RequestsFailed = 0;       // alertmanager_notification_requests_failed_total
  // alertmanager_notification_latency_seconds_count: tries that have ended. A try is counted in
  // Requests before it starts, and a failed one in RequestsFailed right after it has ended.
  double Ended = 0;
};
// By integration kind.
using TCounters = std::map<std::string, TKindCounts>;

TCounters ReadCounters(std::string_view metrics);
// later less earlier, kind by kind (a kind missing earlier counts from 0).
TCounters Since(const TCounters& earlier, const TCounters& later);

// The last configuration Alertmanager loaded.
struct TConfigLoad {
  std::optional<bool> Successful;  // alertmanager_config_last_reload_successful
  std::optional<double> Hash;      // alertmanager_config_hash: of the configuration it runs
};
TConfigLoad ReadConfigLoad(std::string_view metrics);

// alertmanager_config_hash of a configuration file's bytes: the first 6 bytes of their MD5 read
// as a little-endian number, which tells that Alertmanager runs exactly that file.
double ConfigHash(std::string_view text);

}  // namespace prometheus
