#pragma once
// ": GF systemd on" and ": GF systemd off": Grafana's unit enabled and (re)started, or
// disabled and stopped.
#include "platform/platform.h"

namespace grafana {

inline constexpr char kGrafanaUnit[] = "grafana.service";

void GrafanaServiceOn(platform::TPlatform& host);
void GrafanaServiceOff(platform::TPlatform& host);

}  // namespace grafana
