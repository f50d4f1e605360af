#pragma once
// The command line's values, checked once before any section runs: the sections get checked
// values only, and a value that is wrong ends the run with exit 2, naming the option, the value
// and what it may be.
#include <any>
#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/disk.h"
#include "platform/platform.h"
#include "platform/error.h"
#include "src/options.h"
#include "src/section.h"
#include "src/sections.h"

// The mode of each section a run selects.
struct TSectionModes {
  // The sections selected, in run order, each with its mode.
  std::vector<std::pair<const TSectionEntry*, Mode>> Selected;
  // By the section's name ("node-exporter"); nothing for a section that does not run.
  std::optional<Mode> Of(std::string_view name) const;
};

// A section the run selects: its entry, its mode, and what its own option check made of its
// options.
struct TPlannedSection {
  const TSectionEntry* Entry = nullptr;
  Mode As = Mode::Configure;
  std::any Settings;  // handed to configure or unconfigure as TSectionArgs::Settings
};

// The options, checked.
struct TRunPlan {
  std::string LogLevel;  // a level name
  platform::TUnitTiming Timing;
  std::chrono::milliseconds LockWait{};  // how long to wait for another run's lock
  std::vector<TPlannedSection> Sections;  // in run order
  bool Diff = false;
  // The planned section of that name, or null when the run does not select it.
  const TPlannedSection* Find(std::string_view name) const;
};

// The -status options: -status only reads, so it goes with no option that changes something;
// -o, the form of its report, is text or json and goes with -status only; then each section's
// own options that -status reads (-p, the exporter's port it asks).
platform::TResult<> CheckStatusOptions(const TOptions& options);

// The options of -notify-test, which goes alone but for -ll and -wait: how long it waits for
// the verdicts (60s unless -wait says).
platform::TResult<std::chrono::milliseconds> CheckNotifyTestOptions(const TOptions& options);

// Checks every option, those of -status too, and each selected section's own options through its
// entry; disk reads files that options name (-f), once, so that a pipe (-f /dev/stdin) works too.
platform::TResult<TRunPlan> CheckOptions(const TOptions& options, platform::TDisk& disk);

// The logger's level name for a -ll value, matched ignoring case; nothing when the value names
// no level, since an unknown threshold would hide even the error lines.
std::optional<std::string> LogLevelName(const std::string& value);
// The level names -ll accepts.
std::string LogLevelList();

// The sections a -c or -u value selects, by name ("node-exporter", ...): "" selects none; a
// section's name, or a comma-separated list of names, in any case, selects those; a value made
// only of the sections' letters (either case, such as npg or PG) selects by letter. Anything
// else is refused: read by its letters, a near-miss such as "node_exporter" would also select
// the sections of every other letter it holds. option is the option's name for the message.
platform::TResult<std::vector<std::string>> SelectedSections(const std::string& option, const std::string& value);
// Configure wins for a section that both -c and -u select.
platform::TResult<TSectionModes> CheckSectionModes(const std::string& configure, const std::string& unconfigure);
