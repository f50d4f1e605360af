#include "src/run.h"

#include "logging/logger.h"
#include "platform/check_commands.h"
#include "platform/check_disk.h"
#include "platform/check_report.h"
#include "src/gates.h"
#include "utils/catalog.h"

int EndRun(const TStatus& failure, platform::TChangeSet& disk) {
  disk.RemoveTemporaries();
  if (!failure) return static_cast<int>(ExitCode::Ok);
  logging::Alert({failure->Err, "error", failure->Message});
  for (const std::string& line : failure->Details) logging::Alert({std::nullopt, "error", line});
  return static_cast<int>(failure->Code);
}

TRunResult Run(const TRunPlan& plan, const std::string& title, platform::TPlatform host,
               platform::TPlatform differ) {
  TRunResult result;
  if (!plan.Diff) {
    const TStatus failure = RunGates(plan, title, host);
    result.ExitStatus = EndRun(failure, host.Disk);
    return result;
  }

  platform::TCheckJournal journal;
  platform::TCheckDisk overlay(host.Disk.Base());
  platform::TChangeSet disk(overlay, journal, host.Disk.BackupRoot());
  platform::TCheckCommands commands(host.Commands, journal);
  platform::TPlatform check{disk, commands, host.Timing};
  TStatus failure = RunGates(plan, title, check, [&](const std::string& name, Mode mode) {
    journal.BeginSection(name + ": " + (mode == Mode::Configure ? T("configure") : T("unconfigure")));
  });
  // What the run got to is shown also when it failed: it is what a real run would have done.
  auto [report, reportErr] =
      platform::CheckReport({journal, host.Disk.Base(), disk, differ.Disk, differ.Commands});
  result.Report = std::move(report);
  if (!failure && reportErr) failure = TFailure{ExitCode::Command, T("make report"), *reportErr};
  result.ExitStatus = EndRun(failure, disk);
  return result;
}
