#include "src/grafana/service.h"

#include "src/section.h"
#include "src/units.h"

namespace grafana {

TResult<std::string> GrafanaServiceOn(platform::TPlatform& host, const std::string& unit, bool changed) {
  LogEntering(": GF systemd on");
  TRY(MakeEnabled(host, unit));
  std::string verb;
  TRY(BringUp(host, unit, changed, false, verb));
  return verb;
}

TStatus GrafanaServiceOff(platform::TPlatform& host, const std::string& unit) {
  LogEntering(": GF systemd off");
  TRY(MakeDisabled(host, unit));
  return MakeStopped(host, unit);
}

}  // namespace grafana
