#pragma once
// The Prometheus section: configure adds scrape jobs for the nodes found, unconfigure restores
// the default configuration; both restart the server.
#include "platform/platform.h"
#include "platform/error.h"
#include "src/prometheus/option_checks.h"

namespace prometheus {

// As the options, the summary line and -status name the section.
inline constexpr char kSectionName[] = "prometheus";

// Adds a scrape job for each new node the scan finds, the tool's alert rules and, where Debian's
// Alertmanager is installed, that Alertmanager; the server takes the new configuration.
platform::TResult<> ConfigurePrometheus(const TSettings& settings, platform::TPlatform& host);
// Puts the default configuration back and removes the rule file; the server takes it.
platform::TResult<> UnconfigurePrometheus(platform::TPlatform& host);

}  // namespace prometheus
