#include "src/status/unit_check.h"

#include "platform/services.h"
#include "utils/catalog.h"

namespace status {

TCheck UnitCheck(TStatusHost& host, const std::string& unit, const std::string& id) {
  const bool enabled = platform::IsEnabled(host.Commands, unit);
  const bool active = platform::IsActive(host.Commands, unit);
  TCheck check{id, CheckState::Ok, Tf("%s enabled and active", unit)};
  if (!active) {
    check.State = CheckState::Fail;
    check.Text = enabled ? Tf("%s is not running", unit) : Tf("%s is not running and not enabled", unit);
  } else if (!enabled) {
    check.State = CheckState::Warn;
    check.Text = Tf("%s is running but not enabled: it will not start at boot", unit);
  }
  check.Details = {{"unit", unit}, {"enabled", enabled}, {"active", active}};
  return check;
}

std::string InstalledUnit(TStatusHost& host, std::initializer_list<const char*> names) {
  for (const char* name : names) {
    for (const char* dir : {"/lib/systemd/system/", "/etc/systemd/system/"}) {
      const auto st = host.Disk.Stat(dir + std::string(name));
      if (st && st->Type != platform::Kind::Absent) return name;
    }
  }
  return "";
}

}  // namespace status
