#include "src/run.h"

#include <csignal>
#include <vector>

#include "logging/logger.h"
#include "platform/check_commands.h"
#include "platform/check_disk.h"
#include "platform/check_report.h"
#include "platform/interrupt.h"
#include "src/gates.h"
#include "src/startup.h"
#include "utils/catalog.h"

namespace {

// An interrupted run ends as interrupted, whatever its step made of the stopped command; what
// the step had to say beyond that (a configuration put back) is still said.
TStatus AsInterrupted(const TStatus& failure, int signal) {
  TFailure interrupted{signal == SIGINT ? ExitCode::Interrupted : ExitCode::Terminated,
                       T("run interrupted, its temporaries removed"),
                       std::string("signal: ") + (signal == SIGINT ? "interrupt" : "terminated")};
  if (failure) interrupted.Details = failure->Details;
  return interrupted;
}

int Finish(TStatus failure, platform::TDisk& disk) {
  disk.RemoveTemporaries();
  if (const int signal = platform::Interruption()) failure = AsInterrupted(failure, signal);
  if (!failure) return static_cast<int>(ExitCode::Ok);
  logging::Alert({failure->Err, "error", failure->Message});
  for (const std::string& line : failure->Details) logging::Alert({std::nullopt, "error", line});
  return static_cast<int>(failure->Code);
}

}  // namespace

TRunResult Run(const TOptions& given, const std::string& title, platform::TPlatform host,
               platform::TPlatform differ) {
  TRunResult result;
  TOptions options = given;
  for (const auto& [option, value] : {std::pair{"c", &options.Configure}, std::pair{"u", &options.Unconfigure}}) {
    if (const TStatus bad = CheckSectionList(option, *value)) {
      result.ExitStatus = Finish(bad, host.Disk);
      return result;
    }
  }
  // Bad scan settings end the run before any section has changed anything. The targets checked
  // are the ones scanned: the -f file is read once, so that a pipe (-f /dev/stdin) works too.
  if (SelectedMode(options, "prometheus") == Mode::Configure) {
    std::vector<std::string> targets;
    if (const TStatus bad = CheckScanOptions(options, host.Disk, targets)) {
      result.ExitStatus = Finish(bad, host.Disk);
      return result;
    }
    options.SettingsFile.clear();
    options.Network.clear();
    for (const std::string& target : targets) options.Network += target + "\n";
  }
  if (!options.Diff) {
    const TStatus failure = RunGates(options, title, host);
    result.ExitStatus = Finish(failure, host.Disk);
    return result;
  }

  platform::TCheckJournal journal;
  platform::TCheckDisk disk(host.Disk, journal);
  platform::TCheckCommands commands(host.Commands, journal);
  platform::TPlatform check{disk, commands, host.Timing};
  TStatus failure = RunGates(options, title, check, [&](const std::string& name, Mode mode) {
    journal.BeginSection(name + ": " + (mode == Mode::Configure ? T("configure") : T("unconfigure")));
  });
  // What the run got to is shown also when it failed: it is what a real run would have done.
  auto [report, reportErr] =
      platform::CheckReport({journal, host.Disk, disk, differ.Disk, differ.Commands});
  result.Report = std::move(report);
  if (!failure && reportErr) failure = TFailure{ExitCode::Command, T("make report"), *reportErr};
  result.ExitStatus = Finish(failure, disk);
  return result;
}
