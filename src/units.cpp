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
  auto [booted, err] = host.Disk.Stat("/run/systemd/system");
  if (err || booted.Type != platform::Kind::Directory) return {};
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
    auto [st, err] = host.Disk.Stat(std::string(dir) + "/" + name);
    if (!err && st.Type != platform::Kind::Absent) return name;
    all += (all.empty() ? "" : ", ") + name;
  }
  return TFailed{{ExitCode::Command, T("no unit installed") + ": " + all, std::string(dir) + ": " + T("not found")}};
}

TStatus UnitAction(platform::TPlatform& host, const std::string& verb, const std::string& unit) {
  return Checked(platform::Systemctl(host.Commands, verb, unit));
}

TStatus MakeEnabled(platform::TPlatform& host, const std::string& unit) {
  return Checked(platform::MakeEnabled(host.Commands, unit));
}

TStatus MakeDisabled(platform::TPlatform& host, const std::string& unit) {
  return Checked(platform::MakeDisabled(host.Commands, unit));
}

TStatus MakeStopped(platform::TPlatform& host, const std::string& unit) {
  return Checked(platform::MakeStopped(host.Commands, unit));
}

TFailure UnitFailure(platform::TPlatform& host, const std::string& unit, const std::string& verb,
                     const std::string& state, long since) {
  return TFailure{ExitCode::Command, Tf("%s did not come up", unit) + " (systemctl " + verb + ")", state,
                  JournalLines(host, unit, since)};
}

TStatus BringUp(platform::TPlatform& host, const std::string& unit, bool changed, bool reload, std::string& verb) {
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
  if (utils::Error err = platform::WaitActive(host.Commands, unit, host.Timing)) {
    return UnitFailure(host, unit, verb, *err, since);
  }
  return std::nullopt;
}
