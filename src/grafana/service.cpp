#include "src/grafana/service.h"

#include "platform/services.h"
#include "src/section.h"

namespace grafana {

void GrafanaServiceOn(platform::TPlatform& host) {
  LogEntering(": GF systemd on");
  platform::MakeEnabled(host.Commands, kGrafanaUnit);
  platform::MakeRunning(host.Commands, kGrafanaUnit);
}

void GrafanaServiceOff(platform::TPlatform& host) {
  LogEntering(": GF systemd off");
  platform::MakeDisabled(host.Commands, kGrafanaUnit);
  platform::MakeStopped(host.Commands, kGrafanaUnit);
}

}  // namespace grafana
