#include "src/run.h"

#include <csignal>

#include "logging/logger.h"
#include "platform/preview/commands.h"
#include "platform/preview/disk.h"
#include "platform/preview/report.h"
#include "platform/interrupt.h"
#include "src/exit_codes.h"
#include "src/gates.h"
#include "utils/catalog.h"

using platform::TResult;

namespace {

// An interrupted run ends as interrupted, whatever its step made of the stopped command; what
// the step had to say beyond that (a configuration put back) is still said.
platform::TError AsInterrupted(const TResult<>& outcome, int signal) {
  platform::TError interrupted = Interrupted(signal);
  if (!outcome) interrupted.Details = outcome.error().Details;
  return interrupted;
}

}  // namespace

platform::TError Interrupted(int signal) {
  return platform::TError{signal == SIGINT ? platform::ErrorKind::Interrupted : platform::ErrorKind::Terminated,
                          T("run interrupted, its temporaries removed"), "",
                          std::string("signal: ") + (signal == SIGINT ? "interrupt" : "terminated")};
}

int EndRun(TResult<> outcome, platform::TChangeSet& disk) {
  disk.RemoveTemporaries();
  if (const int signal = platform::Interruption()) outcome = platform::Fail(AsInterrupted(outcome, signal));
  if (outcome) return static_cast<int>(ExitCode::Ok);
  const platform::TError& failure = outcome.error();
  logging::Alert({failure.Why, "error", failure.Message()});
  for (const std::string& line : failure.Details) logging::Alert({std::nullopt, "error", line});
  return static_cast<int>(ExitCodeOf(failure.Kind));
}

TRunResult Run(const TRunPlan& plan, const std::string& title, platform::TPlatform host,
               platform::TPlatform differ) {
  TRunResult result;
  if (!plan.Diff) {
    result.ExitStatus = EndRun(RunGates(plan, title, host), host.Changes);
    return result;
  }

  platform::TPreviewJournal journal;
  platform::TPreviewDisk overlay(host.Changes.Base());
  platform::TChangeSet disk(overlay, journal, host.Changes.BackupRoot());
  platform::TPreviewCommands commands(host.Commands, journal);
  platform::TPlatform preview{disk, commands, host.Http, host.Timing};
  TResult<> outcome = RunGates(plan, title, preview, [&](const std::string& name, Mode mode) {
    journal.BeginSection(name + ": " + (mode == Mode::Configure ? T("configure") : T("unconfigure")));
  });
  // What the run got to is shown also when it failed: it is what a real run would have done.
  auto report = platform::PreviewReport({journal, host.Changes.Base(), disk, differ.Changes, differ.Commands});
  if (report) result.Report = std::move(*report);
  if (outcome && !report) {
    outcome = platform::Fail(report.error().As(platform::ErrorKind::Command, T("make report")));
  }
  result.ExitStatus = EndRun(std::move(outcome), disk);
  return result;
}
