#pragma once
// Service control through systemd's tools: the commands (systemctl, journalctl), the state
// tests, the actions, and waiting for a unit to come up after one.
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/command.h"
#include "platform/commands.h"
#include "platform/platform.h"

namespace platform {

// systemctl VERB [UNIT]; the unit is left out when empty (daemon-reload).
TCommand Systemctl(const std::string& verb, const std::string& unit = "");
// systemctl show -p NAMES UNIT: the properties NAMES (comma-separated) of unit.
TCommand SystemctlShow(const std::string& unit, const std::string& names);
// journalctl --sync: the journal written out, so that a query sees every line sent so far.
TCommand JournalSync();
// The unit's journal since a time (seconds since the epoch), in the short form, without pager.
TCommand JournalSince(const std::string& unit, long since);
// The unit's own lines since a time, their text alone (a service's log lines as it wrote them).
TCommand JournalText(const std::string& unit, long since);

// systemctl is-enabled / is-active UNIT: yes when it exits with status 0.
bool IsEnabled(TCommands& commands, const std::string& unit);
bool IsActive(TCommands& commands, const std::string& unit);

// systemctl VERB [UNIT], an action; a failure reads "exec: systemctl VERB UNIT" with the
// runner's words.
TResult<> SystemctlAction(TCommands& commands, const std::string& verb, const std::string& unit = "");

TResult<> MakeEnabled(TCommands& commands, const std::string& unit);   // is-enabled; if no, enable
TResult<> MakeDisabled(TCommands& commands, const std::string& unit);  // is-enabled; if yes, disable
TResult<> MakeStopped(TCommands& commands, const std::string& unit);   // is-active; if yes, stop

// The properties of systemctl show -p NAMES UNIT, by name; none where systemctl fails.
std::map<std::string, std::string> ShowUnit(TCommands& commands, const std::string& unit, const std::string& names);

// The command lines systemd runs to start unit as it has loaded it, one per ExecStart= entry:
// the argv[] of each "ExecStart={ path=... ; argv[]=... ; ... }" line of systemctl show.
std::vector<std::string> ExecStartCommands(TCommands& commands, const std::string& unit);
// The argv[] of one such line (its words joined by single blanks, unquoted); nothing for any
// other line.
std::optional<std::string> ExecStartArgv(const std::string& line);

// Whether the unit can take a reload (its unit file has ExecReload).
bool CanReload(TCommands& commands, const std::string& unit);

// One look while waiting: Done ends the wait, Outcome tells whether it came to what was waited for.
struct TLook {
  bool Done = false;
  TResult<> Outcome = {};
};
// A look that ends the wait as a failure, why telling what was seen.
TLook FailedLook(std::string why);
// Looks at once and then every timing.Poll until a look is Done or timing.Timeout has passed
// (two looks at least), and returns the last look: not Done when time ran out. Where actions
// are only recorded nothing was started, so there is nothing to wait for: Done at once.
TLook PollUntil(TCommands& commands, const TUnitTiming& timing, const std::function<TLook(long look)>& look);

// Waits until unit is active and has stayed so for timing.Settle without a restart, for at
// most timing.Timeout; else it fails, why telling the state it ended in (failed, inactive,
// restarting, or still activating). Succeeds at once where actions are only recorded.
TResult<> WaitActive(TCommands& commands, const std::string& unit, const TUnitTiming& timing);

}  // namespace platform
