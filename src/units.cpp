#include "src/units.h"

#include <ctime>
#include <sstream>

#include "platform/services.h"
#include "utils/catalog.h"

using platform::ErrorKind;
using platform::Fail;
using platform::TError;
using platform::TResult;

namespace {

std::vector<std::string> JournalLines(platform::TPlatform& host, const std::string& unit, long since) {
  const auto booted = host.Changes.Stat("/run/systemd/system");
  if (!booted || booted->Type != platform::Kind::Directory) return {};
  // A unit's own lines (such as its process failing to start) reach journald on a stream of
  // their own, after systemd's: without the sync the reason can still be missing from the query.
  // A sync that fails leaves the lines that were there: the query goes on either way.
  std::ignore = host.Commands.Query(platform::JournalSync());
  // The first lines since the action tell why; a unit in a restart loop repeats them after.
  std::vector<std::string> lines;
  std::istringstream text(host.Commands.Query(platform::JournalSince(unit, since)).value_or(""));
  for (std::string line; lines.size() < 10 && std::getline(text, line);) lines.push_back(line);
  return lines;
}

}  // namespace

TResult<std::string> FindUnit(platform::TPlatform& host, std::string_view dir, const std::vector<std::string>& names) {
  std::string all;
  for (const std::string& name : names) {
    const auto st = host.Changes.Stat(std::string(dir) + "/" + name);
    if (st && st->Type != platform::Kind::Absent) return name;
    all += (all.empty() ? "" : ", ") + name;
  }
  return Fail({ErrorKind::Command, T("no unit installed"), all, std::string(dir) + ": " + T("not found")});
}

TResult<> UnitAction(platform::TPlatform& host, const std::string& verb, const std::string& unit) {
  return platform::SystemctlAction(host.Commands, verb, unit);
}

TResult<> MakeEnabled(platform::TPlatform& host, const std::string& unit, TUnitsDone& done) {
  if (platform::IsEnabled(host.Commands, unit)) return {};
  TRY(UnitAction(host, "enable", unit));
  done.Note("enable", unit);
  return {};
}

TResult<> MakeDisabled(platform::TPlatform& host, const std::string& unit, TUnitsDone& done) {
  if (!platform::IsEnabled(host.Commands, unit)) return {};
  TRY(UnitAction(host, "disable", unit));
  done.Note("disable", unit);
  return {};
}

TResult<> MakeStopped(platform::TPlatform& host, const std::string& unit, TUnitsDone& done) {
  if (!platform::IsActive(host.Commands, unit)) return {};
  TRY(UnitAction(host, "stop", unit));
  done.Note("stop", unit);
  return {};
}

void TakeBack(platform::TPlatform& host, const TUnitsDone& done, TError& failure) {
  const auto& actions = done.Actions();
  for (auto it = actions.rbegin(); it != actions.rend(); ++it) {
    const std::string undo = it->first == "enable" ? "disable" : it->first == "start" ? "stop" : "";
    if (undo.empty()) continue;
    if (const TResult<> undone = UnitAction(host, undo, it->second); !undone) {
      failure.Details.push_back(undone.error().Text());
    } else {
      failure.Details.push_back(T("taken back") + ": " + platform::Shown(platform::Systemctl(undo, it->second)));
    }
  }
}

TResult<> CheckStartLine(platform::TPlatform& host, const std::string& unit, const std::string& path,
                         const std::string& start) {
  if (!host.Commands.Acts()) return {};
  // systemd shows the arguments split and joined by single blanks.
  std::istringstream words(start);
  std::string want;
  for (std::string word; words >> word;) want += (want.empty() ? "" : " ") + word;
  const std::vector<std::string> running = platform::ExecStartCommands(host.Commands, unit);
  if (running == std::vector<std::string>{want}) return {};
  auto files = platform::ShowUnit(host.Commands, unit, "FragmentPath,DropInPaths");
  const std::string& fragment = files["FragmentPath"];
  const std::string& dropIns = files["DropInPaths"];
  const std::string by = fragment != path ? fragment : dropIns.empty() ? fragment : dropIns;
  std::string runs;
  for (const std::string& line : running) runs += (runs.empty() ? "ExecStart=" : "; ") + line;
  return Fail({ErrorKind::Command, Tf("%s runs another start line than the one written", unit), by,
               runs.empty() ? T("no start line") : runs});
}

TError UnitFailure(platform::TPlatform& host, const std::string& unit, const std::string& verb,
                   const std::string& state, long since) {
  return TError{ErrorKind::Command, Tf("%s did not come up", unit) + " (systemctl " + verb + ")", "", state,
                JournalLines(host, unit, since)};
}

TResult<> BringUp(platform::TPlatform& host, const std::string& unit, bool changed, bool reload, std::string& verb,
                  const std::function<TResult<>()>& confirm) {
  verb.clear();
  if (!platform::IsActive(host.Commands, unit)) {
    verb = "start";
  } else if (changed) {
    verb = reload && platform::CanReload(host.Commands, unit) ? "reload" : "restart";
  } else {
    return {};
  }
  const long since = static_cast<long>(std::time(nullptr));
  if (auto acted = platform::SystemctlAction(host.Commands, verb, unit); !acted) {
    TError failure = std::move(acted.error());
    failure.Details = JournalLines(host, unit, since);
    return Fail(std::move(failure));
  }
  platform::TUnitTiming timing = host.Timing;
  if (verb == "reload" && confirm) {
    if (const auto confirmed = confirm(); !confirmed) return Fail(UnitFailure(host, unit, verb, confirmed.error().Why, since));
    timing.Settle = std::chrono::milliseconds(0);
  }
  if (const auto up = platform::WaitActive(host.Commands, unit, timing); !up) {
    return Fail(UnitFailure(host, unit, verb, up.error().Why, since));
  }
  return {};
}
