#pragma once
// The Prometheus section: configure puts the nodes found into the discovery file that the
// tool's scrape job reads, unconfigure restores the default configuration; the server takes
// what changed.
#include "platform/platform.h"
#include "platform/error.h"
#include "src/prometheus/option_checks.h"

namespace prometheus {

// As the options, the summary line and -status name the section.
inline constexpr char kSectionName[] = "prometheus";

// Adds a target group for each new node the scan finds (its job named node_N), the tool's job,
// alert rules, shard and store and, where Debian's Alertmanager is installed, that Alertmanager;
// the server takes the new configuration.
platform::TResult<> ConfigurePrometheus(const TSettings& settings, platform::TPlatform& host);
// Puts the default configuration back and removes the rule file, the tool's groups of the
// discovery file (the file where nothing else is left) and the store's password; the server
// takes it.
platform::TResult<> UnconfigurePrometheus(platform::TPlatform& host);

}  // namespace prometheus
