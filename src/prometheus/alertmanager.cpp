#include "src/prometheus/alertmanager.h"

#include <algorithm>

#include "logging/logger.h"
#include "src/prometheus/alertmanager_text.h"
#include "src/prometheus/tools.h"
#include "utils/catalog.h"

namespace prometheus {

using platform::ErrorKind;
using platform::TResult;

namespace {

constexpr char kArgs[] = "ARGS";
constexpr char kPackageDefaults[] = "/etc/default/prometheus-alertmanager";
constexpr char kNoGossip[] = "--cluster.listen-address=";
constexpr char kLoopback[] = "--web.listen-address=127.0.0.1:9093";
// Above ARGS where configure added kLoopback: unconfigure takes back only what it marks.
constexpr char kLoopbackMark[] =
    "# tavi-monitoring keeps the web interface on loopback: --web.listen-address=127.0.0.1:9093 "
    "(tavi-monitoring -u p takes it back)";

bool Exists(platform::TDisk& disk, const std::string& path) {
  const auto st = disk.Stat(path);
  return st && st->Type != platform::Kind::Absent;
}

bool UnitInstalled(platform::TPlatform& host) {
  const std::string unit = std::string(kAlertmanagerUnit) + ".service";
  return Exists(host.Changes, "/lib/systemd/system/" + unit) || Exists(host.Changes, "/etc/systemd/system/" + unit);
}

// The environment file that sets ARGS last, else the last one the unit reads; "" for none.
std::string ArgsFileOf(const platform::TUnitStart& unit) {
  const auto assigned = unit.AssignedIn.find(kArgs);
  if (assigned != unit.AssignedIn.end()) return assigned->second;
  return unit.EnvironmentFiles.empty() ? "" : unit.EnvironmentFiles.back().Path;
}

std::string Joined(const std::vector<std::string>& words) {
  std::string out;
  for (const std::string& word : words) out += (out.empty() ? "" : " ") + word;
  return out;
}

// Where an edit of ARGS reaches the process: the start line passes $ARGS, and a file sets it.
TResult<std::string> EditableArgsFile(const platform::TUnitStart& unit) {
  const std::string file = ArgsFileOf(unit);
  if (unit.PassesWords(kArgs) && !file.empty()) return file;
  const std::string why = unit.Line.empty() ? T("no start line") : "ExecStart=" + Joined(unit.Line);
  return platform::Fail({ErrorKind::Command,
                         Tf("%s does not take $ARGS from an environment file: a change of ARGS would do nothing",
                            kAlertmanagerUnit),
                         unit.LineFile.empty() ? unit.Fragment : unit.LineFile, why});
}

// Each word ARGS cannot take is said, with why; the run goes on without them.
void WarnLeftAlone(const std::vector<std::string>& added, const std::string& file, const std::string& why) {
  for (const std::string& word : added) {
    logging::Alert({why, "warn",
                    (word == kNoGossip ? T("Alertmanager's cluster gossip is left as it is")
                                       : T("Alertmanager's web interface is left on the addresses it has")) +
                        ": " + file});
  }
}

// The words the start line lacks, added to ARGS and staged; the file staged, "" where ARGS
// cannot be edited safely (said, and left as it is).
TResult<std::string> StageArgs(platform::TPlatform& host, TStagedFiles& files, const TAlertmanagerStart& start,
                               const std::vector<std::string>& added) {
  TRY_VALUE(const std::string file, EditableArgsFile(start.Unit));
  TRY_VALUE(const auto text, platform::ReadIfPresent(host.Changes, file).As(ErrorKind::ReadFile, T("read file"), file));
  const bool loopback = std::find(added.begin(), added.end(), kLoopback) != added.end();
  const auto next = WithArgs(text.value_or(""), added, loopback ? kLoopbackMark : "");
  if (!next) {
    WarnLeftAlone(added, file, next.error().Why);
    return std::string();
  }
  TRY(files.Stage(file, *next));
  return file;
}

}  // namespace

TResult<TAlertmanagerPlan> PlanAlertmanager(platform::TPlatform& host, TStagedFiles& files) {
  TAlertmanagerPlan plan;
  if (!UnitInstalled(host)) {
    logging::Alert({std::nullopt, "info",
                    T("Alertmanager is not installed: alerts are evaluated but not delivered; the package "
                      "prometheus-alertmanager delivers them")});
    return plan;
  }
  TRY_VALUE(const TAlertmanagerStart start, ReadAlertmanagerStart(host.Changes, host.Commands));
  if (start.Unit.Masked()) {
    logging::Alert({std::nullopt, "info",
                    T("Alertmanager is masked: it is left as it is, and alerts are not delivered") + ": " +
                        start.Unit.Fragment});
    plan.Start = start;
    return plan;
  }
  TRY(CheckFile(host, AlertmanagerCheck(), start.ConfigFile, start.ConfigFile));
  plan.Wired = true;
  // Debian's Alertmanager will not start where the host has no private address unless gossip
  // is off, and one server on its own needs no cluster; its API has no login, and only this
  // host's Prometheus needs it.
  if (start.ClusterFlags.empty()) plan.Added.push_back(kNoGossip);
  if (start.ListenAddresses.empty()) plan.Added.push_back(kLoopback);
  if (!plan.Added.empty()) {
    TRY_VALUE(plan.ArgsFile, StageArgs(host, files, start, plan.Added));
  }
  if (plan.ArgsFile.empty()) plan.Added.clear();
  plan.Start = AlertmanagerStartOf(start.Unit, plan.Added);
  return plan;
}

TResult<TAlertmanagerPlan> PlanAlertmanagerRemoval(platform::TPlatform& host, TStagedFiles& files) {
  TAlertmanagerPlan plan;
  if (!UnitInstalled(host)) return plan;
  TRY_VALUE(TAlertmanagerStart start, ReadAlertmanagerStart(host.Changes, host.Commands));
  // A masked unit shows no environment files: the package's is where configure wrote.
  std::string file = ArgsFileOf(start.Unit);
  if (file.empty()) file = kPackageDefaults;
  TRY_VALUE(const auto text, platform::ReadIfPresent(host.Changes, file).As(ErrorKind::ReadFile, T("read file"), file));
  const auto next = WithoutMarkedArg(text.value_or(""), kLoopback, kLoopbackMark);
  if (!next) {
    logging::Alert({next.error().Why, "warn", T("Alertmanager's web interface stays on loopback") + ": " + file});
  }
  if (!next || !*next) return plan;
  TRY(files.Stage(file, **next));
  plan.ArgsFile = file;
  std::vector<std::string>& argv = start.Unit.Argv;
  if (const auto it = std::find(argv.rbegin(), argv.rend(), kLoopback); it != argv.rend()) argv.erase(std::next(it).base());
  plan.Start = AlertmanagerStartOf(start.Unit);
  return plan;
}

}  // namespace prometheus
