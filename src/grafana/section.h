#pragma once
// The Grafana section: its configure and unconfigure sequences, one step after the other.
#include <string>

#include "platform/platform.h"
#include "platform/error.h"
#include "src/section.h"

namespace grafana {

platform::TResult<> GrafanaSection(Mode mode, const std::string& title, platform::TPlatform& host);

}  // namespace grafana
