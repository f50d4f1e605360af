#include "src/prometheus/put_in_place.h"

#include <functional>

#include "logging/logger.h"
#include "platform/services.h"
#include "src/prometheus/address.h"
#include "src/prometheus/alertmanager_apply.h"
#include "src/prometheus/paths.h"
#include "src/units.h"
#include "utils/catalog.h"

namespace prometheus {

using platform::ErrorKind;
using platform::TResult;

namespace {

constexpr char kUnit[] = "prometheus";

// What the server has to take.
struct TPlaced {
  bool Config = false;   // prometheus.yml or the rule file: a reload
  bool Targets = false;  // the discovery file: read by the server itself
  std::string Store;     // the store's URL, where the tool's queue changed: its samples must arrive
};

// The new discovery file waits in the staging directory (root's alone), where file discovery
// does not see it before the rename. Under -diff the directory is only noted and the file waits
// beside its target.
TResult<> StageTargets(TStagedFiles& files, const TNext& next) {
  if (!next.Targets || next.Targets == next.TargetsBefore) return {};
  TRY(files.MakeDir(kStagingDir, 0700));
  TRY(files.Stage(kTargetsFile, *next.Targets, {}, kStagingDir));
  return {};
}

// The discovery file in place, or gone where nothing is left of it.
TResult<> PlaceTargets(TStagedFiles& files, const TNext& next) {
  if (next.Targets == next.TargetsBefore) return {};
  if (next.Targets) return files.Replace(kTargetsFile);
  return files.Remove(kTargetsFile);
}

// The store's password, copied for Prometheus to read (root:prometheus 0640) where the tool's
// queue takes one; a queue of this run without basic auth takes the old copy away. Never shown
// by -diff.
TResult<> PlacePassword(platform::TPlatform& host, TStagedFiles& files, const TNext& next) {
  if (!next.Store) return {};
  const auto st = host.Changes.Stat(kRemoteWritePassword).value_or(platform::TStat{});
  if (next.Store->User.empty()) {
    if (st.Type == platform::Kind::Absent) return {};
    return files.Remove(kRemoteWritePassword);
  }
  host.Changes.ShowAs(kRemoteWritePassword, Tf("would write %s (a password: not shown)", kRemoteWritePassword));
  const auto mark = host.Changes.Mark();
  // Made readable by root alone, and only then given to the group that Prometheus runs as.
  TRY(files.Write(kRemoteWritePassword, next.Store->Password, {.NewMode = 0600, .Backup = true}));
  if (!host.Changes.ChangedSince(mark) && st.Mode == 0640) return {};
  for (const platform::TCommand& command : {platform::TCommand{{"chown", "root:prometheus", kRemoteWritePassword}},
                                            platform::TCommand{{"chmod", "0640", kRemoteWritePassword}}}) {
    TRY(host.Commands.Action(command).As(ErrorKind::WriteFile, T("making file"), kRemoteWritePassword));
  }
  return {};
}

// A failure of the server to take what was placed, with what became of the rollback.
platform::TError RolledBack(platform::TError failure, const TResult<>& restored, const TResult<>& back) {
  std::vector<std::string>& details = failure.Details;
  details.push_back(restored ? T("the previous configuration was put back") + ": " + kPrometheusConfig
                             : T("the previous configuration could not be put back") + ": " + restored.error().Text());
  if (!back) {
    details.push_back(back.error().Text());
    details.insert(details.end(), back.error().Details.begin(), back.error().Details.end());
  }
  return failure;
}

// The discovery file alone changed: the server reads it by itself. A server that reads it (its
// metrics show the file) must be seen to read the new one; one that does not know it yet takes
// it by a reload; a stopped one is started.
std::optional<TResult<>> TakeFileOnly(platform::TPlatform& host, TStagedFiles& files, const std::string& base,
                                      const std::optional<TServerMetrics>& before, std::string& verb) {
  if (before && !before->FileMtime) return std::nullopt;
  if (TResult<> up = BringUp(host, kUnit, false, true, verb); !up || !verb.empty() || !before) return up;
  const int64_t mtime = host.Changes.Stat(kTargetsFile).value_or(platform::TStat{}).Mtime;
  TResult<> read = ConfirmFileRead(host, base, *before, mtime);
  if (read) return read;
  // The server goes on with the file it read before, and reads the old one again by itself.
  const TResult<> restored = files.RollBack();
  return platform::Fail(
      RolledBack({ErrorKind::Command, T("Prometheus did not take the new discovery file"), kTargetsFile, read.error().Why},
                 restored, {}));
}

// The samples of the tool's changed queue must reach the store, sent after the load.
TResult<> ConfirmStore(platform::TPlatform& host, const std::string& base, const std::string& url,
                       const std::optional<TServerMetrics>& before) {
  const auto now = ReadServer(host, base);
  if (!now || !before) {
    logging::Alert({std::nullopt, "warn", T("the samples to the central store are not confirmed: Prometheus's metrics do not answer")});
    return {};
  }
  const TResult<> sent = ConfirmSamples(host, base, *before, now->Loads.LastSuccess);
  if (sent) return sent;
  return platform::Fail({ErrorKind::Command, T("the central store does not take the samples"), url, sent.error().Why,
                         {T("a store that does not answer keeps Prometheus busy for up to a minute (its flush "
                            "deadline) before it takes the previous configuration")}});
}

// The store refused what the server runs now: the previous configuration goes back by a reload,
// never a restart (a server whose store is dead takes a minute to stop). The password's copy
// stays until the server has taken it: a queue whose password file is gone retries instead of
// failing, and would hold that reload for its flush deadline.
TResult<> RollBackStore(platform::TPlatform& host, TStagedFiles& files, const std::string& base,
                        platform::TError failure) {
  TResult<> restored = files.RollBack({kRemoteWritePassword});
  const auto loads = ReadLoads(host, base);
  std::string again;
  const TResult<> back = BringUp(host, kUnit, true, true, again);
  // A store that does not answer at all holds the reload whatever is done: the copy goes anyway.
  if (back && loads && again == "reload") std::ignore = ConfirmReload(host, base, *loads);
  if (TResult<> rest = files.RollBack(); restored && !rest) restored = std::move(rest);
  return platform::Fail(RolledBack(std::move(failure), restored, back));
}

// The server runs what was placed: a changed configuration is taken by a reload where the unit
// can, else by a restart, and confirmed by the server's own metrics (a confirmed reload left the
// process as it was, so it needs no settle time). When the server does not take it or does not
// come up, everything placed goes back and the server takes that the same way: a server that
// refused a reload still runs what it had, and a reload puts it back without a restart; a server
// the failure left down is started on it and must come up like after any start.
TResult<> BringUpPrometheus(platform::TPlatform& host, TStagedFiles& files, const TPlaced& placed,
                            const std::string& base, const std::optional<TServerMetrics>& before, std::string& verb) {
  if (!placed.Config && placed.Targets) {
    if (auto taken = TakeFileOnly(host, files, base, before, verb)) return std::move(*taken);
  }
  const bool changed = placed.Config || placed.Targets;
  std::function<TResult<>()> confirm;
  if (changed && before) confirm = [&host, &base, &before] { return ConfirmReload(host, base, before->Loads); };
  TResult<> status = BringUp(host, kUnit, changed, true, verb, confirm);
  const bool store = status && !placed.Store.empty();
  if (store) status = ConfirmStore(host, base, placed.Store, before);
  if (status || !changed) return status;
  if (store) return RollBackStore(host, files, base, std::move(status.error()));
  const TResult<> restored = files.RollBack();
  std::string again;
  const TResult<> back = BringUp(host, kUnit, true, verb == "reload", again);
  return platform::Fail(RolledBack(std::move(status.error()), restored, back));
}

// The configuration (where changed), the rule file, the discovery file and the store's password
// in place, and the server on them.
TResult<> PlacePrometheus(platform::TPlatform& host, TStagedFiles& files, const TNext& next, bool changed,
                          const std::string& base, const std::optional<TServerMetrics>& before, std::string& verb) {
  const bool targets = next.Targets != next.TargetsBefore;
  for (const auto& place : std::vector<std::function<TResult<>()>>{
           [&] { return changed ? files.Replace(kPrometheusConfig) : TResult<>{}; },
           [&] { return PlaceRuleFile(files, next.Rules); }, [&] { return PlaceTargets(files, next); },
           [&] { return PlacePassword(host, files, next); }}) {
    // The file's own failure is what the run reports; what was replaced goes back with it, or
    // stays, which the next run's check shows.
    TRY(place());
  }
  const TPlaced placed{changed || next.Rules.Changed, targets, next.StoreChanged ? next.Store->Url : ""};
  return BringUpPrometheus(host, files, placed, base, before, verb);
}

}  // namespace

TResult<> PutInPlace(platform::TPlatform& host, TStagedFiles& files, TNext& next, std::string& verb,
                     TUnitsDone& done) {
  const TRuleFileState& rules = next.Rules;
  const bool targets = next.Targets != next.TargetsBefore;
  const TResult<> targetsStaged = StageTargets(files, next);
  TResult<bool> staged = targetsStaged ? StageConfig(files, next.Previous, next.Config, rules.Changed || targets)
                                       : TResult<bool>(platform::Fail(targetsStaged.error()));
  if (!staged) {
    // Nothing is in place yet: only a staging directory the run made goes again.
    if (const TResult<> back = files.RollBack(); !back) staged.error().Details.push_back(back.error().Text());
    return platform::Fail(std::move(staged.error()));
  }
  const bool changed = *staged;
  // The server's counters before anything is put in place, for the confirmations after, asked
  // where its start line says it listens.
  const bool changes = changed || targets || rules.Changed || next.Store;
  const std::string base = changes ? PrometheusUrl(host.Changes, host.Commands) : "";
  const auto before = changes ? ReadServer(host, base) : std::nullopt;
  TRY(PutAlertmanagerInPlace(host, files, next.Alertmanager, done));
  TResult<> status = PutNotificationsInPlace(host, files, next.Notify);
  if (status) status = PlacePrometheus(host, files, next, changed, base, before, verb);
  if (!status) {
    // Put back already where the server failed; files that go back twice stay as they were.
    if (const TResult<> back = files.RollBack(); !back) status.error().Details.push_back(back.error().Text());
    TakeBackNotifications(host, next.Notify, status.error());
    TakeBackAlertmanager(host, done, status.error());
  }
  return status;
}

}  // namespace prometheus
