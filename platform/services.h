#pragma once
// Service control through systemctl: one test or action per call, and the four patterns the
// sections combine them into.
#include <string>

#include "platform/commands.h"

namespace platform {

// systemctl is-enabled / is-active UNIT: yes when it exits with status 0.
bool IsEnabled(TCommands& commands, const std::string& unit);
bool IsActive(TCommands& commands, const std::string& unit);
// systemctl VERB [UNIT], an action; the unit is left out when empty (daemon-reload).
TCommandResult Systemctl(TCommands& commands, const std::string& verb, const std::string& unit = "");

void MakeEnabled(TCommands& commands, const std::string& unit);   // is-enabled; if no, enable
void MakeRunning(TCommands& commands, const std::string& unit);   // is-active; if no, start; if yes, restart
void MakeDisabled(TCommands& commands, const std::string& unit);  // is-enabled; if yes, disable
void MakeStopped(TCommands& commands, const std::string& unit);   // is-active; if yes, stop

}  // namespace platform
