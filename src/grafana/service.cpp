#include "src/grafana/service.h"

#include "src/section.h"
#include "src/units.h"

namespace grafana {

platform::TResult<> GrafanaServiceOn(platform::TPlatform& host, const std::string& unit, bool changed, TUnitsDone& done) {
  LogEntering(": GF systemd on");
  TRY(MakeEnabled(host, unit, done));
  std::string verb;
  TRY(BringUp(host, unit, changed, false, verb));
  done.Note(verb, unit);
  return {};
}

platform::TResult<> GrafanaServiceOff(platform::TPlatform& host, const std::string& unit, TUnitsDone& done) {
  LogEntering(": GF systemd off");
  TRY(MakeDisabled(host, unit, done));
  return MakeStopped(host, unit, done);
}

}  // namespace grafana
