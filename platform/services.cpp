#include "platform/services.h"

namespace platform {

// Units are fixed names of this program, so the command line is composed as it stands.
bool IsEnabled(TCommands& commands, const std::string& unit) {
  return !commands.Query("systemctl is-enabled " + unit).second;
}

bool IsActive(TCommands& commands, const std::string& unit) {
  return !commands.Query("systemctl is-active " + unit).second;
}

TCommandResult Systemctl(TCommands& commands, const std::string& verb, const std::string& unit) {
  return commands.Action("systemctl " + verb + (unit.empty() ? "" : " " + unit));
}

void MakeEnabled(TCommands& commands, const std::string& unit) {
  if (!IsEnabled(commands, unit)) Systemctl(commands, "enable", unit);
}

void MakeRunning(TCommands& commands, const std::string& unit) {
  // A running unit is restarted so that it takes up newly written configuration.
  Systemctl(commands, IsActive(commands, unit) ? "restart" : "start", unit);
}

void MakeDisabled(TCommands& commands, const std::string& unit) {
  if (IsEnabled(commands, unit)) Systemctl(commands, "disable", unit);
}

void MakeStopped(TCommands& commands, const std::string& unit) {
  if (IsActive(commands, unit)) Systemctl(commands, "stop", unit);
}

}  // namespace platform
