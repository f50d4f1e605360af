#include "utils/services.h"

#include "logging/shell.h"

// Units are fixed names of this program, so the command line is composed as it stands.
bool Systemctl(const std::string& verb, const std::string& unit) {
  std::string command = "systemctl " + verb;
  if (!(verb == "daemon-reload" && unit.empty())) command += " " + unit;
  return !tshell::Exec(command).second.has_value();
}

void MakeEnabled(const std::string& unit) {
  if (!Systemctl("is-enabled", unit)) Systemctl("enable", unit);
}

void MakeRunning(const std::string& unit) {
  // A running unit is restarted so that it takes up newly written configuration.
  if (Systemctl("is-active", unit)) {
    Systemctl("restart", unit);
  } else {
    Systemctl("start", unit);
  }
}

void MakeDisabled(const std::string& unit) {
  if (Systemctl("is-enabled", unit)) Systemctl("disable", unit);
}

void MakeStopped(const std::string& unit) {
  if (Systemctl("is-active", unit)) Systemctl("stop", unit);
}
