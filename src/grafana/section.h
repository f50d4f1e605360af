#pragma once
// The Grafana section: its configure and unconfigure sequences, one step after the other.
#include <string>

#include "platform/platform.h"
#include "src/error_check.h"
#include "src/section.h"

namespace grafana {

// As the options, the summary line and -status name the section.
inline constexpr char kSectionName[] = "grafana";

TStatus GrafanaSection(Mode mode, const std::string& title, platform::TPlatform& host);

}  // namespace grafana
