#include "src/nodeexporter/section.h"

#include <string>

#include "src/nodeexporter/executable.h"
#include "src/nodeexporter/paths.h"
#include "src/nodeexporter/unit_rewrite.h"
#include "src/nodeexporter/unit_texts.h"
#include "src/summary.h"
#include "src/units.h"
#include "utils/catalog.h"

namespace nodeexporter {

namespace {

using platform::ErrorKind;
using platform::TPlatform;
using platform::TResult;

std::string Join(std::string_view dir, std::string_view name) {
  return std::string(dir) + "/" + std::string(name);
}

// The exporter's unit: its name, where it lies, and the text it had before this run.
struct TUnit {
  std::string Name;
  std::string Path;
  std::string Text;
};

// The unit is written back exactly as rewritten: it keeps its own line ending, so a second run
// finds nothing to change.
TResult<> WriteUnit(TPlatform& host, const std::string& path, const std::string& text) {
  return host.Changes.Write(path, text).As(ErrorKind::WriteFile, T("making file"), path);
}

TResult<> MakeUnitFile(TPlatform& host, const std::string& path, const std::string& text) {
  return platform::MakeFile(host.Changes, path, text).As(ErrorKind::WriteFile, T("making file"), path);
}

// The exporter runs the unit as it now stands, with the start line written (start, the whole
// "ExecStart=" line): a unit file or drop-in elsewhere that overrides it is a failure too. When
// the rewritten unit keeps it from coming up, the unit it ran on (as it was at mark) goes back, and the exporter
// runs that one as it did before (an exporter this run started is stopped again).
TResult<> BringUpExporter(TPlatform& host, const TUnit& unit, platform::TChangeSet::TMark mark,
                          const std::string& start, bool changed, TUnitsDone& done) {
  std::string verb;
  TResult<> status = BringUp(host, unit.Name, changed, false, verb);
  if (status) status = CheckStartLine(host, unit.Name, unit.Path, start.substr(start.find('=') + 1));
  if (status) done.Note(verb, unit.Name);
  if (status || !changed) return status;
  const TResult<> restored = host.Changes.RestoreTo(mark, unit.Path);
  // The exporter's own failure is the one the run reports; these only try to leave it running
  // on the unit it had, and what they come to shows in the state the next run finds.
  std::ignore = UnitAction(host, "daemon-reload");
  std::ignore = UnitAction(host, verb == "start" ? "stop" : "restart", unit.Name);
  status.error().Details.push_back(restored ? T("the previous unit was put back") + ": " + unit.Path
                                            : T("the previous unit could not be put back") + ": " +
                                                  restored.error().Text());
  return status;
}

// The environment file the unit names: this distribution's where it is installed, else the
// unit's own (Debian's package ships /etc/default/prometheus-node-exporter), which systemd
// would refuse to start the unit without.
bool HasOwnEnvironment(TPlatform& host) {
  const auto st = host.Changes.Stat(std::string(kEnvironmentFile));
  return st && st->Type == platform::Kind::File;
}

TResult<> Configure(TPlatform& host, const TUnit& unit, const std::string& executable, TUnitsDone& done) {
  const auto before = host.Changes.Mark();
  TRY(WriteUnit(host, unit.Path, ConfigureUnit(unit.Text, executable, HasOwnEnvironment(host))));
  const auto afterUnit = host.Changes.Mark();
  TRY(MakeUnitFile(host, Join(kLocalUnitDir, kMetricsServiceName), MetricsServiceText()));
  TRY(MakeUnitFile(host, Join(kLocalUnitDir, kTimerTemplateName), TimerTemplateText()));
  const bool unitChanged = host.Changes.ChangedSince(before);
  const bool timerChanged = host.Changes.ChangedSince(afterUnit);
  // systemd reads unit files only when told to; a run that changed none has nothing to reload.
  if (unitChanged || timerChanged) TRY(UnitAction(host, "daemon-reload"));
  const std::string timer(kTimerInstance);
  // What this run does to the units is taken back when the exporter or the timer fails: no
  // timer is left enabled and running beside an exporter put back as it was.
  TUnitsDone mine;
  TResult<> status = [&]() -> TResult<> {
    TRY(MakeEnabled(host, timer, mine));
    std::string verb;
    TResult<> timerStatus = BringUp(host, timer, timerChanged, false, verb);
    mine.Note(verb, timer);
    TRY(timerStatus);
    return BringUpExporter(host, unit, before, ConfigureStartLine(executable), unitChanged, mine);
  }();
  if (!status) {
    TakeBack(host, mine, status.error());
    return status;
  }
  for (const auto& [verb, name] : mine.Actions()) done.Note(verb, name);
  return {};
}

TResult<> Unconfigure(TPlatform& host, const TUnit& unit, const std::string& executable, TUnitsDone& done) {
  const auto before = host.Changes.Mark();
  TRY(WriteUnit(host, unit.Path, UnconfigureUnit(unit.Text, executable)));
  const bool unitChanged = host.Changes.ChangedSince(before);
  const std::string timer(kTimerInstance);
  TRY(MakeDisabled(host, timer, done));
  TRY(MakeStopped(host, timer, done));
  // Whatever is already gone stays gone; none of these removals can fail the run.
  std::ignore = host.Changes.RemoveAll(Join(kLocalUnitDir, kMetricsServiceName));
  std::ignore = host.Changes.RemoveAll(Join(kLocalUnitDir, kTimerTemplateName));
  // Only unit files concern systemd: the collector directory, which the section's start made,
  // goes on every run.
  const bool unitsChanged = host.Changes.ChangedSince(before);
  std::ignore = host.Changes.RemoveAll(std::string(kCollectorDir));
  if (unitsChanged) TRY(UnitAction(host, "daemon-reload"));
  return BringUpExporter(host, unit, before, UnconfigureStartLine(executable), unitChanged, done);
}

// The collector directory is made when nothing is there; whatever exists is left alone.
TResult<> MakeCollectorDir(TPlatform& host) {
  const std::string dir(kCollectorDir);
  TRY_VALUE(const platform::TStat st, host.Changes.Stat(dir).As(ErrorKind::MakeDir, Tf("make dir: %s", dir)));
  if (st.Type != platform::Kind::Absent) return {};
  return host.Changes.MakeDirs(dir, 0755).As(ErrorKind::MakeDir, Tf("make dir: %s", dir));
}

// The exporter as installed: its unit and the executable it runs.
struct TExporter {
  TUnit Unit;
  std::string Executable;
};

// How configure and unconfigure both start: the collector directory is made, then the exporter
// is found as installed.
TResult<TExporter> FindExporter(TPlatform& host) {
  TRY(MakeCollectorDir(host));

  TExporter exporter;
  TUnit& unit = exporter.Unit;
  TRY_VALUE(unit.Name, FindUnit(host, kPackagedUnitDir, {std::string(kUnitNames[0]), std::string(kUnitNames[1])}));
  exporter.Executable = FindExecutable(host.Commands, unit.Name);

  unit.Path = Join(kPackagedUnitDir, unit.Name);
  TRY_VALUE(unit.Text, host.Changes.Read(unit.Path).As(ErrorKind::ReadFile, Tf("read %s file", unit.Name)));
  return exporter;
}

// Either way: the exporter found, then the way's own step with what it does to the units, then
// the summary line.
TResult<> WithExporter(TPlatform& host,
                     TResult<> (*step)(TPlatform&, const TUnit&, const std::string&, TUnitsDone&)) {
  const auto before = host.Changes.Mark();
  TRY_VALUE(const TExporter exporter, FindExporter(host));
  TUnitsDone done;
  TRY(step(host, exporter.Unit, exporter.Executable, done));
  LogSummary(kSectionName, done.Items(host.Changes.ChangesSince(before)));
  return {};
}

}  // namespace

TResult<> ConfigureNodeExporter(TPlatform& host) { return WithExporter(host, Configure); }

TResult<> UnconfigureNodeExporter(TPlatform& host) { return WithExporter(host, Unconfigure); }

}  // namespace nodeexporter
