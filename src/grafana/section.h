#pragma once
// The Grafana section: its configure and unconfigure sequences, one step after the other.
#include <string>

#include "platform/platform.h"
#include "platform/error.h"
#include "src/grafana/option_checks.h"

namespace grafana {

// As the options, the summary line and -status name the section.
inline constexpr char kSectionName[] = "grafana";

// Grafana's data source (where settings point it), dashboards, web files and home dashboard,
// branded with title; the service takes them.
platform::TResult<> ConfigureGrafana(const std::string& title, const TSettings& settings, platform::TPlatform& host);
// The dashboards and provisioning files configure made removed, Grafana's own web files given
// back; the service is disabled and stopped.
platform::TResult<> UnconfigureGrafana(platform::TPlatform& host);

}  // namespace grafana
