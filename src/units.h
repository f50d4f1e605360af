#pragma once
// Unit control as the sections use it: each systemctl action that fails ends the section, and
// a unit that was started, restarted or reloaded must come up and stay up.
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/error.h"
#include "platform/platform.h"
#include "src/summary.h"

// Where the packages install their units.
inline constexpr std::string_view kPackagedUnitDir = "/lib/systemd/system";

// The first of names (unit files) installed in dir; none is exit 21 naming them all.
platform::TResult<std::string> FindUnit(platform::TPlatform& host, std::string_view dir, const std::vector<std::string>& names);

// An action on unit (daemon-reload with no unit); a failure is exit 21 naming both.
platform::TResult<> UnitAction(platform::TPlatform& host, const std::string& verb, const std::string& unit = "");
// The patterns: is-enabled; if no, enable. is-enabled; if yes, disable. is-active; if yes, stop.
// What was done is noted in done.
platform::TResult<> MakeEnabled(platform::TPlatform& host, const std::string& unit, TUnitsDone& done);
platform::TResult<> MakeDisabled(platform::TPlatform& host, const std::string& unit, TUnitsDone& done);
platform::TResult<> MakeStopped(platform::TPlatform& host, const std::string& unit, TUnitsDone& done);

// Takes back, last first, the enables and starts noted in done (a unit that was restarted or
// reloaded ran before, and runs still); what cannot be taken back is added to failure's details.
void TakeBack(platform::TPlatform& host, const TUnitsDone& done, platform::TError& failure);

// A unit file elsewhere (a full copy in /etc/systemd/system) or a drop-in with its own
// ExecStart= wins over the unit file at path: the start line systemd runs must be start (the
// text after "ExecStart="), else exit 21 naming the file that overrides it.
platform::TResult<> CheckStartLine(platform::TPlatform& host, const std::string& unit, const std::string& path,
                       const std::string& start);

// Brings unit up on its current configuration: started when it is not running; when it runs
// and its configuration changed, reloaded where reload is asked for and the unit can take
// it, else restarted; left alone when it runs and nothing changed. Then it must come up and
// stay up (exit 21 with the unit's journal lines otherwise). verb tells what was done ("" for
// nothing), also when it failed. After a reload, confirm (where given) tells whether the unit
// took its configuration: a reload leaves the process as it is, so a confirmed one needs no
// settle time, only a look that the unit is still active.
platform::TResult<> BringUp(platform::TPlatform& host, const std::string& unit, bool changed, bool reload,
                            std::string& verb, const std::function<platform::TResult<>()>& confirm = {});

// A failure of unit after verb, with its journal lines since the action (at most ten, and
// only where systemd runs).
platform::TError UnitFailure(platform::TPlatform& host, const std::string& unit, const std::string& verb,
                             const std::string& state, long since);
