#include "platform/services.h"

#include <sstream>

namespace platform {

// Units are fixed names of this program, so the command line is composed as it stands.
bool IsEnabled(TCommands& commands, const std::string& unit) {
  return !commands.Query("systemctl is-enabled " + unit).second;
}

bool IsActive(TCommands& commands, const std::string& unit) {
  return !commands.Query("systemctl is-active " + unit).second;
}

TSystemctlResult Systemctl(TCommands& commands, const std::string& verb, const std::string& unit) {
  const std::string command = "systemctl " + verb + (unit.empty() ? "" : " " + unit);
  auto [out, err] = commands.Action(command);
  if (!err) return std::nullopt;
  return TSystemctlError{command, *err};
}

TSystemctlResult MakeEnabled(TCommands& commands, const std::string& unit) {
  return IsEnabled(commands, unit) ? std::nullopt : Systemctl(commands, "enable", unit);
}

TSystemctlResult MakeDisabled(TCommands& commands, const std::string& unit) {
  return IsEnabled(commands, unit) ? Systemctl(commands, "disable", unit) : std::nullopt;
}

TSystemctlResult MakeStopped(TCommands& commands, const std::string& unit) {
  return IsActive(commands, unit) ? Systemctl(commands, "stop", unit) : std::nullopt;
}

std::map<std::string, std::string> ShowUnit(TCommands& commands, const std::string& unit, const std::string& names) {
  std::map<std::string, std::string> properties;
  std::istringstream lines(commands.Query("systemctl show -p " + names + " " + unit).first);
  for (std::string line; std::getline(lines, line);) {
    const auto equals = line.find('=');
    if (equals != std::string::npos) properties[line.substr(0, equals)] = line.substr(equals + 1);
  }
  return properties;
}

std::vector<std::string> ExecStartCommands(TCommands& commands, const std::string& unit) {
  std::vector<std::string> lines;
  std::istringstream text(commands.Query("systemctl show -p ExecStart " + unit).first);
  static constexpr std::string_view kArgv = " argv[]=", kEnd = " ; ";
  for (std::string line; std::getline(text, line);) {
    const size_t from = line.find(kArgv);
    if (!line.starts_with("ExecStart=") || from == std::string::npos) continue;
    const size_t start = from + kArgv.size();
    lines.push_back(line.substr(start, line.find(kEnd, start) - start));
  }
  return lines;
}

bool CanReload(TCommands& commands, const std::string& unit) {
  return ShowUnit(commands, unit, "CanReload")["CanReload"] == "yes";
}

namespace {

std::chrono::milliseconds PollInterval(const TUnitTiming& timing) {
  return std::max(timing.Poll, std::chrono::milliseconds(1));
}

}  // namespace

TLook PollUntil(TCommands& commands, const TUnitTiming& timing, const std::function<TLook(long look)>& look) {
  if (!commands.Acts()) return {true, std::nullopt};
  const auto poll = PollInterval(timing);
  const long looks = std::max<long>(1, timing.Timeout / poll);
  TLook last;
  for (long n = 0; n <= looks && !last.Done; ++n) {
    if (n > 0) commands.Pause(poll);
    last = look(n);
  }
  return last;
}

Error WaitActive(TCommands& commands, const std::string& unit, const TUnitTiming& timing) {
  // -settle 0: the first look that finds it active is enough.
  const long settled = timing.Settle / PollInterval(timing);
  std::string restarts0;
  long activeLooks = 0;
  std::string last;
  const TLook end = PollUntil(commands, timing, [&](long look) -> TLook {
    auto state = ShowUnit(commands, unit, "ActiveState,SubState,Result,NRestarts");
    const std::string& active = state["ActiveState"];
    last = "ActiveState=" + active + " SubState=" + state["SubState"] + " Result=" + state["Result"];
    if (look == 0) restarts0 = state["NRestarts"];
    // systemd restarting the unit by itself is a unit that keeps failing.
    if (state["NRestarts"] != restarts0 || state["SubState"] == "auto-restart") return {true, last + " (restarting)"};
    if (active == "active") return {++activeLooks > settled, std::nullopt};
    activeLooks = 0;
    if (active != "activating" && active != "reloading") return {true, last};
    return {};
  });
  return end.Done ? end.Err : Error(last + " (not settled in time)");
}

}  // namespace platform
