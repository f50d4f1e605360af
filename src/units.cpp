#include "src/units.h"

#include <ctime>
#include <sstream>

#include "platform/services.h"
#include "utils/catalog.h"

namespace {

TStatus Checked(const platform::TSystemctlResult& result) {
  if (!result) return std::nullopt;
  return TFailure{ExitCode::Command, T("exec") + ": " + result->Command, result->Err};
}

std::vector<std::string> JournalLines(platform::TPlatform& host, const std::string& unit, long since) {
  auto [booted, err] = host.Changes.Stat("/run/systemd/system");
  if (err || booted.Type != platform::Kind::Directory) return {};
  // A unit's own lines (such as its process failing to start) reach journald on a stream of
  // their own, after systemd's: without the sync the reason can still be missing from the query.
  host.Commands.Query("journalctl --sync");
  const std::string command =
      "journalctl -u " + unit + " --since @" + std::to_string(since) + " --no-pager --quiet --output short";
  // The first lines since the action tell why; a unit in a restart loop repeats them after.
  std::vector<std::string> lines;
  std::istringstream text(host.Commands.Query(command).first);
  for (std::string line; lines.size() < 10 && std::getline(text, line);) lines.push_back(line);
  return lines;
}

}  // namespace

TResult<std::string> FindUnit(platform::TPlatform& host, std::string_view dir, const std::vector<std::string>& names) {
  std::string all;
  for (const std::string& name : names) {
    auto [st, err] = host.Changes.Stat(std::string(dir) + "/" + name);
    if (!err && st.Type != platform::Kind::Absent) return name;
    all += (all.empty() ? "" : ", ") + name;
  }
  return TFailed{{ExitCode::Command, T("no unit installed") + ": " + all, std::string(dir) + ": " + T("not found")}};
}

TStatus UnitAction(platform::TPlatform& host, const std::string& verb, const std::string& unit) {
  return Checked(platform::Systemctl(host.Commands, verb, unit));
}

TStatus MakeEnabled(platform::TPlatform& host, const std::string& unit, TUnitsDone& done) {
  if (platform::IsEnabled(host.Commands, unit)) return std::nullopt;
  TRY(UnitAction(host, "enable", unit));
  done.Note("enable", unit);
  return std::nullopt;
}

TStatus MakeDisabled(platform::TPlatform& host, const std::string& unit, TUnitsDone& done) {
  if (!platform::IsEnabled(host.Commands, unit)) return std::nullopt;
  TRY(UnitAction(host, "disable", unit));
  done.Note("disable", unit);
  return std::nullopt;
}

TStatus MakeStopped(platform::TPlatform& host, const std::string& unit, TUnitsDone& done) {
  if (!platform::IsActive(host.Commands, unit)) return std::nullopt;
  TRY(UnitAction(host, "stop", unit));
  done.Note("stop", unit);
  return std::nullopt;
}

void TakeBack(platform::TPlatform& host, const TUnitsDone& done, TFailure& failure) {
  const auto& actions = done.Actions();
  for (auto it = actions.rbegin(); it != actions.rend(); ++it) {
    const std::string undo = it->first == "enable" ? "disable" : it->first == "start" ? "stop" : "";
    if (undo.empty()) continue;
    if (TStatus status = UnitAction(host, undo, it->second)) {
      failure.Details.push_back(status->Message + ": " + status->Err);
    } else {
      failure.Details.push_back(T("taken back") + ": systemctl " + undo + " " + it->second);
    }
  }
}

TStatus CheckStartLine(platform::TPlatform& host, const std::string& unit, const std::string& path,
                       const std::string& start) {
  if (!host.Commands.Acts()) return std::nullopt;
  // systemd shows the arguments split and joined by single blanks.
  std::istringstream words(start);
  std::string want;
  for (std::string word; words >> word;) want += (want.empty() ? "" : " ") + word;
  const std::vector<std::string> running = platform::ExecStartCommands(host.Commands, unit);
  if (running == std::vector<std::string>{want}) return std::nullopt;
  auto files = platform::ShowUnit(host.Commands, unit, "FragmentPath,DropInPaths");
  const std::string& fragment = files["FragmentPath"];
  const std::string& dropIns = files["DropInPaths"];
  const std::string by = fragment != path ? fragment : dropIns.empty() ? fragment : dropIns;
  std::string runs;
  for (const std::string& line : running) runs += (runs.empty() ? "ExecStart=" : "; ") + line;
  return TFailure{ExitCode::Command, Tf("%s runs another start line than the one written", unit) + ": " + by,
                  runs.empty() ? T("no start line") : runs};
}

TFailure UnitFailure(platform::TPlatform& host, const std::string& unit, const std::string& verb,
                     const std::string& state, long since) {
  return TFailure{ExitCode::Command, Tf("%s did not come up", unit) + " (systemctl " + verb + ")", state,
                  JournalLines(host, unit, since)};
}

TStatus BringUp(platform::TPlatform& host, const std::string& unit, bool changed, bool reload, std::string& verb,
                const std::function<utils::Error()>& confirm) {
  verb.clear();
  if (!platform::IsActive(host.Commands, unit)) {
    verb = "start";
  } else if (changed) {
    verb = reload && platform::CanReload(host.Commands, unit) ? "reload" : "restart";
  } else {
    return std::nullopt;
  }
  const long since = static_cast<long>(std::time(nullptr));
  if (auto result = platform::Systemctl(host.Commands, verb, unit)) {
    TFailure failure = *Checked(result);
    failure.Details = JournalLines(host, unit, since);
    return failure;
  }
  platform::TUnitTiming timing = host.Timing;
  if (verb == "reload" && confirm) {
    if (utils::Error err = confirm()) return UnitFailure(host, unit, verb, *err, since);
    timing.Settle = std::chrono::milliseconds(0);
  }
  if (utils::Error err = platform::WaitActive(host.Commands, unit, timing)) {
    return UnitFailure(host, unit, verb, *err, since);
  }
  return std::nullopt;
}
