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
// "ExecStart=" line): a unit file or drop-in elsewhere that overrides it is a failure too. verb
// tells what was done to it, also when it failed.
TResult<> BringUpExporter(TPlatform& host, const TUnit& unit, const std::string& start, bool changed, std::string& verb) {
  TRY(BringUp(host, unit.Name, changed, false, verb));
  return CheckStartLine(host, unit.Name, unit.Path, start.substr(start.find('=') + 1));
}

// What a failed run takes back: since Mark, the exporter's unit, or with Everything every path
// (what the run made goes); whether the unit and the unit files changed, and what was done to
// the exporter (Verb).
struct TTakeBack {
  platform::TChangeSet::TMark Mark;
  bool Everything = false;
  bool UnitChanged = false, UnitsChanged = false;
  std::string Verb;
};

// After a failure, the paths go back, systemd reads the units again, and an exporter whose unit
// changed runs on the previous one as it did before (one this run started is stopped again).
// The failure is the one the run reports; these only try to leave the host as it was, and what
// they come to is added to its details and shows in the state the next run finds.
void PutBack(TPlatform& host, const TUnit& unit, const TTakeBack& back, platform::TError& failure) {
  if (!host.Changes.ChangedSince(back.Mark)) return;
  const auto made = back.Everything ? host.Changes.MadeSince(back.Mark) : std::vector<std::string>{};
  const TResult<> restored = back.Everything ? host.Changes.RollBackTo(back.Mark) : host.Changes.RestoreTo(back.Mark, unit.Path);
  if (back.UnitsChanged) std::ignore = UnitAction(host, "daemon-reload");
  if (back.UnitChanged && !back.Verb.empty()) {
    std::ignore = UnitAction(host, back.Verb == "start" ? "stop" : "restart", unit.Name);
  }
  if (!restored) {
    failure.Details.push_back(T("the previous unit could not be put back") + ": " + restored.error().Text());
    return;
  }
  if (back.UnitChanged) failure.Details.push_back(T("the previous unit was put back") + ": " + unit.Path);
  std::string names;
  for (const std::string& path : made) names += (names.empty() ? "" : ", ") + path;
  if (!names.empty()) failure.Details.push_back(T("what the run made was removed") + ": " + names);
}

// The environment file the unit names: this distribution's where it is installed, else the
// unit's own (Debian's package ships /etc/default/prometheus-node-exporter), which systemd
// would refuse to start the unit without.
bool HasOwnEnvironment(TPlatform& host) {
  const auto st = host.Changes.Stat(std::string(kEnvironmentFile));
  return st && st->Type == platform::Kind::File;
}

// The exporter as installed: its unit and the executable it runs, and where the run's changes
// to it began.
struct TExporter {
  TUnit Unit;
  std::string Executable;
  platform::TChangeSet::TMark Start;
};

// Configure's steps once the exporter is found: its unit, the timer's units, and both brought
// up; back learns what there is to take back.
TResult<> ConfigureUnits(TPlatform& host, const TExporter& exporter, TUnitsDone& mine, TTakeBack& back) {
  const TUnit& unit = exporter.Unit;
  const auto before = host.Changes.Mark();
  TRY(WriteUnit(host, unit.Path, ConfigureUnit(unit.Text, exporter.Executable, HasOwnEnvironment(host))));
  const auto afterUnit = host.Changes.Mark();
  TRY(MakeUnitFile(host, Join(kLocalUnitDir, kMetricsServiceName), MetricsServiceText()));
  TRY(MakeUnitFile(host, Join(kLocalUnitDir, kTimerTemplateName), TimerTemplateText()));
  back.UnitChanged = host.Changes.ChangedSince(before);
  const bool timerChanged = host.Changes.ChangedSince(afterUnit);
  // systemd reads unit files only when told to; a run that changed none has nothing to reload.
  back.UnitsChanged = back.UnitChanged || timerChanged;
  if (back.UnitsChanged) TRY(UnitAction(host, "daemon-reload"));
  const std::string timer(kTimerInstance);
  TRY(MakeEnabled(host, timer, mine));
  std::string timerVerb;
  TResult<> timerStatus = BringUp(host, timer, timerChanged, false, timerVerb);
  mine.Note(timerVerb, timer);
  TRY(timerStatus);
  TRY(BringUpExporter(host, unit, ConfigureStartLine(exporter.Executable), back.UnitChanged, back.Verb));
  mine.Note(back.Verb, unit.Name);
  return {};
}

// A failed configure takes back all it did, whichever step failed: no timer is left enabled and
// running, and no file of the run is left, beside an exporter put back as it was.
TResult<> Configure(TPlatform& host, const TExporter& exporter, TUnitsDone& done) {
  TUnitsDone mine;
  TTakeBack back{exporter.Start, true};
  TResult<> status = ConfigureUnits(host, exporter, mine, back);
  if (!status) {
    TakeBack(host, mine, status.error());
    PutBack(host, exporter.Unit, back, status.error());
    return status;
  }
  for (const auto& [action, name] : mine.Actions()) done.Note(action, name);
  return {};
}

TResult<> Unconfigure(TPlatform& host, const TExporter& exporter, TUnitsDone& done) {
  const TUnit& unit = exporter.Unit;
  const auto before = host.Changes.Mark();
  TRY(WriteUnit(host, unit.Path, UnconfigureUnit(unit.Text, exporter.Executable)));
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
  std::string verb;
  TResult<> status = BringUpExporter(host, unit, UnconfigureStartLine(exporter.Executable), unitChanged, verb);
  if (status) {
    done.Note(verb, unit.Name);
  } else if (unitChanged) {
    // Only the unit goes back: the timer's files stay removed, as the timer stays off.
    PutBack(host, unit, {before, false, true, true, verb}, status.error());
  }
  return status;
}

// The collector directory is made when nothing is there; whatever exists is left alone.
TResult<> MakeCollectorDir(TPlatform& host) {
  const std::string dir(kCollectorDir);
  TRY_VALUE(const platform::TStat st, host.Changes.Stat(dir).As(ErrorKind::MakeDir, Tf("make dir: %s", dir)));
  if (st.Type != platform::Kind::Absent) return {};
  return host.Changes.MakeDirs(dir, 0755).As(ErrorKind::MakeDir, Tf("make dir: %s", dir));
}

// The exporter's unit as installed, its text, and the executable it runs.
TResult<> FindUnitOf(TPlatform& host, TExporter& exporter) {
  TUnit& unit = exporter.Unit;
  TRY_VALUE(unit.Name, FindUnit(host, kPackagedUnitDir, {std::string(kUnitNames[0]), std::string(kUnitNames[1])}));
  exporter.Executable = FindExecutable(host.Commands, unit.Name);
  unit.Path = Join(kPackagedUnitDir, unit.Name);
  TRY_VALUE(unit.Text, host.Changes.Read(unit.Path).As(ErrorKind::ReadFile, Tf("read %s file", unit.Name)));
  return {};
}

// How configure and unconfigure both start: the collector directory is made, then the exporter
// is found as installed.
TResult<TExporter> FindExporter(TPlatform& host) {
  TExporter exporter;
  exporter.Start = host.Changes.Mark();
  TRY(MakeCollectorDir(host));
  TResult<> found = FindUnitOf(host, exporter);
  // A directory made for an exporter that is not there goes again.
  if (!found) {
    std::ignore = host.Changes.RollBackTo(exporter.Start);
    return platform::Fail(found.error());
  }
  return exporter;
}

// Either way: the exporter found, then the way's own step with what it does to the units, then
// the summary line.
TResult<> WithExporter(TPlatform& host, TResult<> (*step)(TPlatform&, const TExporter&, TUnitsDone&)) {
  const auto before = host.Changes.Mark();
  TRY_VALUE(const TExporter exporter, FindExporter(host));
  TUnitsDone done;
  TRY(step(host, exporter, done));
  LogSummary(kSectionName, done.Items(host.Changes.ChangesSince(before)));
  return {};
}

}  // namespace

TResult<> ConfigureNodeExporter(TPlatform& host) { return WithExporter(host, Configure); }

TResult<> UnconfigureNodeExporter(TPlatform& host) { return WithExporter(host, Unconfigure); }

}  // namespace nodeexporter
