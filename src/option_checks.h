#pragma once
// The command line's values, checked once before any section runs: the sections get checked
// values only, and a value that is wrong ends the run with exit 2, naming the option, the value
// and what it may be.
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/disk.h"
#include "platform/platform.h"
#include "platform/error.h"
#include "src/section.h"

// The options as the command line gives them; the initial values are the options' defaults.
struct TOptions {
  std::string LogLevel = "info";  // -ll
  std::string Configure;          // -c
  std::string Unconfigure;        // -u
  std::string Network;            // -n; its default is the host's network, found at start-up
  std::string Port = "9100";      // -p
  std::string SettingsFile;       // -f
  bool Version = false;           // -version
  bool Diff = false;              // -diff
  std::string Wait = "10s";       // -wait: how long a started unit has to come up
  std::string Settle = "2s";      // -settle: how long it must then stay up
  std::string LockWait = "30s";   // -lock-wait: how long to wait for another run to end
  bool Status = false;            // -status: report whether the stack works, change nothing
  std::string Output = "text";    // -o: the form of the -status report, text or json
};

// The mode of each section, or nothing for a section that does not run.
struct TSectionModes {
  std::optional<Mode> NodeExporter;
  std::optional<Mode> Prometheus;
  std::optional<Mode> Grafana;
  // By the section's name: "node-exporter", "prometheus" or "grafana".
  std::optional<Mode> Of(std::string_view name) const;
};

// The options, checked.
struct TRunPlan {
  std::string LogLevel;  // a level name
  platform::TUnitTiming Timing;
  std::chrono::milliseconds LockWait{};  // how long to wait for another run's lock
  TSectionModes Modes;
  TScanPlan Scan;  // read only when Prometheus configures
  bool Diff = false;
};

// The -status options: -status only reads, so it goes with no option that changes something;
// -o, the form of its report, is text or json and goes with -status only; -p is the exporter's
// port it asks.
platform::TResult<> CheckStatusOptions(const TOptions& options);

// Checks every option, those of -status too; disk reads the -f file, once, so that a pipe (-f /dev/stdin) works too.
// The scan settings are checked only for a run in which Prometheus configures.
platform::TResult<TRunPlan> CheckOptions(const TOptions& options, platform::TDisk& disk);

// The logger's level name for a -ll value, matched ignoring case; nothing when the value names
// no level, since an unknown threshold would hide even the error lines.
std::optional<std::string> LogLevelName(const std::string& value);
// The level names -ll accepts.
std::string LogLevelList();

// The sections a -c or -u value selects, by name ("node-exporter", ...): "" selects none; a
// section's name, or a comma-separated list of names, in any case, selects those; a value made
// only of the letters n, p and g (either case, such as npg or PG) selects by letter. Anything
// else is refused: read by its letters, a near-miss such as "node_exporter" would also select
// the sections of every other letter it holds. option is the option's name for the message.
platform::TResult<std::vector<std::string>> SelectedSections(const std::string& option, const std::string& value);
// Configure wins for a section that both -c and -u select.
platform::TResult<TSectionModes> CheckSectionModes(const std::string& configure, const std::string& unconfigure);

// Whether text can be handed to nmap as one target: an IPv4 address or network (10.0.0.0/24), an
// octet range (10.0.0-3.1,5 or 10.0.0.*) or a host name, optionally with a /prefix. Nothing that
// starts with "-", which nmap would take as an option.
bool IsScanTarget(const std::string& text);
// A port from 1 to 65535 as a number: digits only, leading zeros allowed (09100 is 9100).
std::optional<uint16_t> ParsePort(const std::string& text);

// The scan targets (-n, or each line of the -f file that is neither blank nor a "#" comment)
// and the port (-p), every one valid.
platform::TResult<TScanPlan> CheckScanOptions(const TOptions& options, platform::TDisk& disk);
