#include "src/run.h"

#include "logging/logger.h"
#include "platform/check_commands.h"
#include "platform/check_disk.h"
#include "platform/check_report.h"
#include "src/gates.h"
#include "utils/catalog.h"

namespace {

int Finish(const TStatus& failure, platform::TDisk& disk) {
  disk.RemoveTemporaries();
  if (!failure) return static_cast<int>(ExitCode::Ok);
  logging::Alert({failure->Err, "error", failure->Message});
  return static_cast<int>(failure->Code);
}

}  // namespace

TRunResult Run(const TOptions& options, const std::string& title, platform::TPlatform host,
               platform::TPlatform differ) {
  TRunResult result;
  if (!options.Diff) {
    const TStatus failure = RunGates(options, title, host);
    result.ExitStatus = Finish(failure, host.Disk);
    return result;
  }

  platform::TCheckJournal journal;
  platform::TCheckDisk disk(host.Disk, journal);
  platform::TCheckCommands commands(host.Commands, journal);
  platform::TPlatform check{disk, commands};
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
