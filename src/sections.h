#pragma once
// The sections, in the order they run: the one table that the option checks, the runner and
// -status walk. A section is its entry here and a folder of its own (README, "Adding a section").
#include <any>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/disk.h"
#include "platform/platform.h"
#include "platform/error.h"
#include "src/options.h"
#include "src/programs.h"
#include "src/section.h"

// -status's report and host, which only the health checks need whole.
namespace status {
struct TSection;
struct TStatusHost;
}  // namespace status

// What the runner hands a section's configure or unconfigure besides the host.
struct TSectionArgs {
  const std::any& Settings;  // what the section's CheckOptions made of its options; empty without
  const std::string& Title;  // the system's title, which Grafana shows
};

struct TSectionEntry {
  std::string_view Name;  // as -c and -u name it, and the summary line and -status report it
  char Letter;            // as -c and -u select it by letter (lower case; either case selects)
  // The outside programs configure runs, looked up before it starts: a missing one ends the run
  // naming the package to install, before the section changes anything.
  std::vector<TProgram> ConfigurePrograms;
  // Checks the section's own options for a run in which it runs in mode, before any section
  // starts; a refusal ends the run with exit 2. What it returns travels in the run plan to
  // configure or unconfigure as TSectionArgs::Settings. Null: the section takes no options.
  platform::TResult<std::any> (*CheckOptions)(const TOptions& options, Mode mode, platform::TDisk& disk);
  // Refuses the section's options that go only with its configure, for a run (or -status, or
  // -notify-test) that does not configure it. Null: none.
  platform::TResult<> (*CheckUnusedOptions)(const TOptions& options);
  // Checks the section's own options that -status reads, before it asks anything. Null: none.
  platform::TResult<> (*CheckStatusOptions)(const TOptions& options);
  platform::TResult<> (*Configure)(const TSectionArgs& args, platform::TPlatform& host);
  platform::TResult<> (*Unconfigure)(const TSectionArgs& args, platform::TPlatform& host);
  // The section's -status checks: its part of the report.
  status::TSection (*Health)(status::TStatusHost& host, const TOptions& options);
};

// Every section, in run order.
std::span<const TSectionEntry> Sections();
// The section of that name, or null.
const TSectionEntry* FindSection(std::string_view name);
// The -c and -u help's choices: "n[ode-exporter]|p[rometheus]|g[rafana]".
std::string SectionChoices();
