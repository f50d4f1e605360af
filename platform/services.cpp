#include "platform/services.h"

#include <sstream>

#include "utils/catalog.h"

namespace platform {

// Units are fixed names of this program, each one argument.
TCommand Systemctl(const std::string& verb, const std::string& unit) {
  if (unit.empty()) return {{"systemctl", verb}};
  return {{"systemctl", verb, unit}};
}

TCommand SystemctlShow(const std::string& unit, const std::string& names) {
  return {{"systemctl", "show", "-p", names, unit}};
}

TCommand JournalSync() { return {{"journalctl", "--sync"}}; }

TCommand JournalSince(const std::string& unit, long since) {
  return {{"journalctl", "-u", unit, "--since", "@" + std::to_string(since), "--no-pager", "--quiet", "--output",
           "short"}};
}

TCommand JournalText(const std::string& unit, long since) {
  return {{"journalctl", "-u", unit, "--since", "@" + std::to_string(since), "--no-pager", "--quiet", "--output",
           "cat"}};
}

bool IsEnabled(TCommands& commands, const std::string& unit) {
  return commands.Query(Systemctl("is-enabled", unit)).has_value();
}

bool IsActive(TCommands& commands, const std::string& unit) {
  return commands.Query(Systemctl("is-active", unit)).has_value();
}

TResult<> SystemctlAction(TCommands& commands, const std::string& verb, const std::string& unit) {
  const TCommand command = Systemctl(verb, unit);
  return commands.Action(command).As(ErrorKind::Command, T("exec"), Shown(command));
}

TResult<> MakeEnabled(TCommands& commands, const std::string& unit) {
  if (IsEnabled(commands, unit)) return {};
  return SystemctlAction(commands, "enable", unit);
}

TResult<> MakeDisabled(TCommands& commands, const std::string& unit) {
  if (!IsEnabled(commands, unit)) return {};
  return SystemctlAction(commands, "disable", unit);
}

TResult<> MakeStopped(TCommands& commands, const std::string& unit) {
  if (!IsActive(commands, unit)) return {};
  return SystemctlAction(commands, "stop", unit);
}

std::map<std::string, std::string> ShowUnit(TCommands& commands, const std::string& unit, const std::string& names) {
  std::map<std::string, std::string> properties;
  std::istringstream lines(commands.Query(SystemctlShow(unit, names)).value_or(""));
  for (std::string line; std::getline(lines, line);) {
    const auto equals = line.find('=');
    if (equals != std::string::npos) properties[line.substr(0, equals)] = line.substr(equals + 1);
  }
  return properties;
}

std::optional<std::string> ExecStartArgv(const std::string& line) {
  static constexpr std::string_view kArgv = " argv[]=", kEnd = " ; ";
  const size_t from = line.find(kArgv);
  if (!line.starts_with("ExecStart=") || from == std::string::npos) return std::nullopt;
  const size_t start = from + kArgv.size();
  return line.substr(start, line.find(kEnd, start) - start);
}

std::vector<std::string> ExecStartCommands(TCommands& commands, const std::string& unit) {
  std::vector<std::string> lines;
  std::istringstream text(commands.Query(SystemctlShow(unit, "ExecStart")).value_or(""));
  for (std::string line; std::getline(text, line);) {
    if (auto argv = ExecStartArgv(line)) lines.push_back(std::move(*argv));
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

TLook FailedLook(std::string why) { return {true, Fail(TError{ErrorKind::Command, "", "", std::move(why)})}; }

TLook PollUntil(TCommands& commands, const TUnitTiming& timing, const std::function<TLook(long look)>& look) {
  if (!commands.Acts()) return {true};
  const auto poll = PollInterval(timing);
  const long looks = std::max<long>(1, timing.Timeout / poll);
  TLook last;
  for (long n = 0; n <= looks && !last.Done; ++n) {
    if (n > 0) commands.Pause(poll);
    last = look(n);
  }
  return last;
}

TResult<> WaitActive(TCommands& commands, const std::string& unit, const TUnitTiming& timing) {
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
    if (state["NRestarts"] != restarts0 || state["SubState"] == "auto-restart") return FailedLook(last + " (restarting)");
    if (active == "active") return {++activeLooks > settled};
    activeLooks = 0;
    if (active != "activating" && active != "reloading") return FailedLook(last);
    return {};
  });
  if (!end.Done) return FailedLook(last + " (not settled in time)").Outcome;
  return end.Outcome;
}

}  // namespace platform
