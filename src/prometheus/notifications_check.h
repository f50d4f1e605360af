#pragma once
// The -status check "notifications": whom the tool's alerts reach through Alertmanager's
// routes, and whether the last notifications arrived. Debian's Prometheus does not scrape
// Alertmanager and its counters start again with each start, so the last hour of its journal
// tells which integration failed and why; its /metrics page adds the failures it counted since
// it started.
#include <optional>
#include <string>

#include "src/status/report.h"

namespace prometheus {

struct TNotificationFacts {
  std::optional<std::string> Config;   // Alertmanager's configuration, or nothing where it cannot be read
  std::string ConfigPath;              // where it lies, for the texts
  std::string ConfigError;             // why it cannot be read
  std::optional<std::string> Metrics;  // its /metrics page, or nothing where it did not answer
  std::optional<std::string> Journal;  // its journal of the last hour, or nothing where it cannot be read
  double Now = 0;                      // seconds since the epoch
};

// Fail where an integration the tool's alerts reach failed in the last hour (naming it and its
// last error, secrets masked) or the configuration cannot be read; warn where they reach no
// integration, only the example's placeholders, or where failures were counted that the journal
// cannot name; ok otherwise.
status::TCheck NotificationsCheck(const TNotificationFacts& facts);

}  // namespace prometheus
