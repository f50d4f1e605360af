#pragma once
// Unit control as the sections use it: each systemctl action that fails ends the section, and
// a unit that was started, restarted or reloaded must come up and stay up.
#include <string>
#include <string_view>
#include <vector>

#include "platform/platform.h"
#include "src/error_check.h"

// Where the packages install their units.
inline constexpr std::string_view kPackagedUnitDir = "/lib/systemd/system";

// The first of names (unit files) installed in dir; none is exit 21 naming them all.
TResult<std::string> FindUnit(platform::TPlatform& host, std::string_view dir, const std::vector<std::string>& names);

// An action on unit (daemon-reload with no unit); a failure is exit 21 naming both.
TStatus UnitAction(platform::TPlatform& host, const std::string& verb, const std::string& unit = "");
// The patterns: is-enabled; if no, enable. is-enabled; if yes, disable. is-active; if yes, stop.
TStatus MakeEnabled(platform::TPlatform& host, const std::string& unit);
TStatus MakeDisabled(platform::TPlatform& host, const std::string& unit);
TStatus MakeStopped(platform::TPlatform& host, const std::string& unit);

// Brings unit up on its current configuration: started when it is not running; when it runs
// and its configuration changed, reloaded where reload is asked for and the unit can take
// it, else restarted; left alone when it runs and nothing changed. Then it must come up and
// stay up (exit 21 with the unit's journal lines otherwise). verb tells what was done ("" for
// nothing).
TStatus BringUp(platform::TPlatform& host, const std::string& unit, bool changed, bool reload, std::string& verb);

// A failure of unit after verb, with its journal lines since the action (at most ten, and
// only where systemd runs).
TFailure UnitFailure(platform::TPlatform& host, const std::string& unit, const std::string& verb,
                     const std::string& state, long since);
