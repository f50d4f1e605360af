#include "src/run.h"

#include <csignal>

#include "logging/logger.h"
#include "platform/preview/commands.h"
#include "platform/preview/disk.h"
#include "platform/preview/report.h"
#include "platform/interrupt.h"
#include "src/gates.h"
#include "utils/catalog.h"

namespace {

// An interrupted run ends as interrupted, whatever its step made of the stopped command; what
// the step had to say beyond that (a configuration put back) is still said.
TStatus AsInterrupted(const TStatus& failure, int signal) {
  TFailure interrupted = Interrupted(signal);
  if (failure) interrupted.Details = failure->Details;
  return interrupted;
}

}  // namespace

TFailure Interrupted(int signal) {
  return TFailure{signal == SIGINT ? ExitCode::Interrupted : ExitCode::Terminated,
                  T("run interrupted, its temporaries removed"),
                  std::string("signal: ") + (signal == SIGINT ? "interrupt" : "terminated")};
}

int EndRun(TStatus failure, platform::TChangeSet& disk) {
  disk.RemoveTemporaries();
  if (const int signal = platform::Interruption()) failure = AsInterrupted(failure, signal);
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
    result.ExitStatus = EndRun(failure, host.Changes);
    return result;
  }

  platform::TPreviewJournal journal;
  platform::TPreviewDisk overlay(host.Changes.Base());
  platform::TChangeSet disk(overlay, journal, host.Changes.BackupRoot());
  platform::TPreviewCommands commands(host.Commands, journal);
  platform::TPlatform check{disk, commands, host.Timing};
  TStatus failure = RunGates(plan, title, check, [&](const std::string& name, Mode mode) {
    journal.BeginSection(name + ": " + (mode == Mode::Configure ? T("configure") : T("unconfigure")));
  });
  // What the run got to is shown also when it failed: it is what a real run would have done.
  auto [report, reportErr] =
      platform::PreviewReport({journal, host.Changes.Base(), disk, differ.Changes, differ.Commands});
  result.Report = std::move(report);
  if (!failure && reportErr) failure = TFailure{ExitCode::Command, T("make report"), *reportErr};
  result.ExitStatus = EndRun(failure, disk);
  return result;
}
