#include "src/prometheus/alertmanager_apply.h"

#include <algorithm>
#include <ctime>

#include "logging/logger.h"
#include "platform/services.h"
#include "src/units.h"
#include "utils/catalog.h"

namespace prometheus {

using platform::ErrorKind;
using platform::TResult;

namespace {

// The unit has failed, or fails and is started again by systemd: right after installation it
// may be caught between two tries, or in one.
bool RestartsInVain(platform::TPlatform& host) {
  auto state = platform::ShowUnit(host.Commands, kAlertmanagerUnit, "ActiveState,SubState,NRestarts");
  const std::string& restarts = state["NRestarts"];
  return state["ActiveState"] == "failed" || state["SubState"] == "auto-restart" ||
         (!restarts.empty() && restarts != "0");
}

// The staged ARGS in place, said as what they do; a new file is root's 0644, as the package's.
TResult<> PlaceArgs(platform::TPlatform& host, TStagedFiles& files, const TAlertmanagerPlan& plan) {
  const std::string& file = plan.ArgsFile;
  const auto before = host.Changes.Stat(file);
  TRY(files.Replace(file));
  if (before && before->Type == platform::Kind::Absent) {
    TRY(host.Commands.Action({{"chmod", "0644", file}}).As(ErrorKind::WriteFile, T("making file"), file));
  }
  for (const std::string& word : plan.Added) {
    logging::Alert({std::nullopt, "info",
                    (word.starts_with("--cluster.")
                         ? T("Alertmanager's cluster gossip is turned off: a lone local Alertmanager needs none")
                         : T("Alertmanager's web interface answers on loopback only: its API has no login")) +
                        ": " + file});
  }
  return {};
}

// After verb, Alertmanager must answer where the run expects it: a process that dies at once
// still had systemctl's start succeed.
TResult<> ConfirmReady(platform::TPlatform& host, const TAlertmanagerPlan& plan, const std::string& verb, long since) {
  const std::string url = plan.Start.Url() + "/-/ready";
  std::string last = url + ": " + T("no answer");
  const platform::TLook end = platform::PollUntil(host.Commands, host.Timing, [&](long) -> platform::TLook {
    const auto answer = host.Http.Get(url);
    if (answer && answer->Status == 200) return {true};
    last = !answer ? answer.error().Why : url + ": HTTP " + std::to_string(answer->Status);
    return {};
  });
  if (end.Done) return end.Outcome;
  return platform::Fail(UnitFailure(host, kAlertmanagerUnit, verb, T("not ready in time") + ": " + last, since));
}

// The unit on the files in place: verb tells what was done ("" for nothing).
TResult<> BringUpAlertmanager(platform::TPlatform& host, const TAlertmanagerPlan& plan, TUnitsDone& done) {
  const std::string unit = kAlertmanagerUnit;
  if (plan.Wired) {
    TRY(MakeEnabled(host, unit, done));
    // Debian's package starts it at installation, and with gossip on a host without a private
    // address it fails until systemd stops trying: a start now, whether systemd has given up or
    // is still trying again, would be refused as too frequent. Its count of starts goes first.
    if (RestartsInVain(host)) TRY(UnitAction(host, "reset-failed", unit));
  } else if (!platform::IsActive(host.Commands, unit)) {
    return {};  // unconfigure starts nothing
  }
  const long since = static_cast<long>(std::time(nullptr));
  std::string verb;
  // New arguments need a restart: a reload reads only the configuration file.
  const TResult<> up = BringUp(host, unit, !plan.ArgsFile.empty(), false, verb);
  done.Note(verb, unit);
  TRY(up);
  if (verb.empty()) return {};
  return ConfirmReady(host, plan, verb, since);
}

}  // namespace

TResult<> PutAlertmanagerInPlace(platform::TPlatform& host, TStagedFiles& files, const TAlertmanagerPlan& plan,
                                 TUnitsDone& done) {
  const bool changed = !plan.ArgsFile.empty();
  TResult<> status = changed ? PlaceArgs(host, files, plan) : TResult<>{};
  if (status && (plan.Wired || changed)) status = BringUpAlertmanager(host, plan, done);
  if (!status) {
    if (const TResult<> back = files.RollBack(); !back) status.error().Details.push_back(back.error().Text());
    TakeBackAlertmanager(host, done, status.error());
  }
  return status;
}

void TakeBackAlertmanager(platform::TPlatform& host, const TUnitsDone& done, platform::TError& failure) {
  TakeBack(host, done, failure);
  const auto& actions = done.Actions();
  const bool restarted = std::any_of(actions.begin(), actions.end(), [](const auto& a) { return a.first == "restart"; });
  if (!restarted) return;
  const std::string unit = kAlertmanagerUnit;
  if (const TResult<> again = UnitAction(host, "restart", unit); !again) {
    failure.Details.push_back(again.error().Text());
  } else {
    failure.Details.push_back(T("taken back") + ": " + platform::Shown(platform::Systemctl("restart", unit)));
  }
}

}  // namespace prometheus
