#pragma once
// Service control through systemctl: the state tests, the actions, and waiting for a unit to
// come up after one.
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/commands.h"
#include "platform/platform.h"

namespace platform {

// systemctl is-enabled / is-active UNIT: yes when it exits with status 0.
bool IsEnabled(TCommands& commands, const std::string& unit);
bool IsActive(TCommands& commands, const std::string& unit);

// A systemctl action that failed: its command line and the runner's error.
struct TSystemctlError {
  std::string Command;
  std::string Err;
};
using TSystemctlResult = std::optional<TSystemctlError>;

// systemctl VERB [UNIT], an action; the unit is left out when empty (daemon-reload).
TSystemctlResult Systemctl(TCommands& commands, const std::string& verb, const std::string& unit = "");

TSystemctlResult MakeEnabled(TCommands& commands, const std::string& unit);   // is-enabled; if no, enable
TSystemctlResult MakeDisabled(TCommands& commands, const std::string& unit);  // is-enabled; if yes, disable
TSystemctlResult MakeStopped(TCommands& commands, const std::string& unit);   // is-active; if yes, stop

// The properties of systemctl show -p NAMES UNIT, by name.
std::map<std::string, std::string> ShowUnit(TCommands& commands, const std::string& unit, const std::string& names);

// The command lines systemd runs to start unit as it has loaded it, one per ExecStart= entry:
// the argv[] of each "ExecStart={ path=... ; argv[]=... ; ... }" line of systemctl show.
std::vector<std::string> ExecStartCommands(TCommands& commands, const std::string& unit);

// Whether the unit can take a reload (its unit file has ExecReload).
bool CanReload(TCommands& commands, const std::string& unit);

// One look while waiting: Done ends the wait, Err tells why it failed.
struct TLook {
  bool Done = false;
  Error Err;
};
// Looks at once and then every timing.Poll until a look is Done or timing.Timeout has passed
// (two looks at least), and returns the last look: not Done when time ran out. Where actions
// are only recorded nothing was started, so there is nothing to wait for: Done at once.
TLook PollUntil(TCommands& commands, const TUnitTiming& timing, const std::function<TLook(long look)>& look);

// Waits until unit is active and has stayed so for timing.Settle without a restart, for at
// most timing.Timeout: an error tells the state it ended in (failed, inactive, restarting,
// or still activating). Returns at once where actions are only recorded.
Error WaitActive(TCommands& commands, const std::string& unit, const TUnitTiming& timing);

}  // namespace platform
