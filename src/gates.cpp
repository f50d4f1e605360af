#include "src/gates.h"

#include <algorithm>
#include <cctype>

#include "platform/interrupt.h"
#include "src/programs.h"
#include "src/run.h"

platform::TResult<> RunSection(const TPlannedSection& planned, const std::string& title, platform::TPlatform& host) {
  const TSectionEntry& section = *planned.Entry;
  std::string label(section.Name);
  std::transform(label.begin(), label.end(), label.begin(), [](unsigned char c) { return std::toupper(c); });
  LogEntering(": " + label);
  const TSectionArgs args{planned.Settings, title};
  if (planned.As == Mode::Unconfigure) return section.Unconfigure(args, host);
  TRY(RequirePrograms(host.Commands, section.ConfigurePrograms));
  return section.Configure(args, host);
}

platform::TResult<> RunGates(const TRunPlan& plan, const std::string& title, platform::TPlatform& host,
                 const TSectionStart& onStart) {
  for (const TPlannedSection& planned : plan.Sections) {
    // An interrupted run starts no further section; the run ends as interrupted.
    if (const int signal = platform::Interruption()) return platform::Fail(Interrupted(signal));
    if (onStart) onStart(std::string(planned.Entry->Name), planned.As);
    TRY(RunSection(planned, title, host));
  }
  return {};
}
