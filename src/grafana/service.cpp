#include "src/grafana/service.h"

#include "src/section.h"
#include "src/units.h"

namespace grafana {

TStatus GrafanaServiceOn(platform::TPlatform& host, const std::string& unit, bool changed, std::string& verb) {
  LogEntering(": GF systemd on");
  TRY(MakeEnabled(host, unit));
  return BringUp(host, unit, changed, false, verb);
}

TStatus GrafanaServiceOff(platform::TPlatform& host, const std::string& unit) {
  LogEntering(": GF systemd off");
  TRY(MakeDisabled(host, unit));
  return MakeStopped(host, unit);
}

}  // namespace grafana
