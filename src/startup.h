#pragma once
// Values fixed at start-up (program name, banner, title, default scan network, language) and
// the checks of option values made before any section runs.
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "platform/disk.h"
#include "src/error_check.h"
#include "src/section.h"

#include "utils/catalog.h"

// Last path component, its extension's first occurrence removed, lower-cased.
std::string ProgramName(const std::string& invocation);
// Last path component exactly as typed: the catalogue domain.
std::string LastComponent(const std::string& invocation);
std::string VersionBanner(const std::string& program, const std::string& version);
// "Monitoring System " + the first word of the distribution name.
std::string Title();
// The title as a catalogue id, for extraction; Title() builds this very text.
inline constexpr const char* kTitleId = N_("Monitoring System Tavi");
// The host's /24 network, e.g. 192.168.1.0/24; empty when there is no usable address,
// so that no scan ever targets a network the host does not belong to.
std::string DefaultNetwork(const std::string& host_ip);
// LANG when set (even empty), else "en_US".
std::string Language(const char* lang_env);

// The logger's level name for a -ll value, matched ignoring case; nothing when the value names
// no level, since an unknown threshold would hide even the error lines.
std::optional<std::string> LogLevelName(const std::string& value);
// The level names -ll accepts, for the complaint about any other value.
std::string LogLevelList();

// Whether text can be handed to nmap as one target: an IPv4 address or network (10.0.0.0/24), an
// octet range (10.0.0-3.1,5 or 10.0.0.*) or a host name, optionally with a /prefix. Nothing that
// starts with "-", which nmap would take as an option.
bool IsScanTarget(const std::string& text);
// Whether text is one port, 1 to 65535.
bool IsPort(const std::string& text);

// For a run in which the Prometheus section configures: every scan target (-n, or each line of
// the -f file that is neither blank nor a "#" comment) and the port (-p) must be valid; anything
// else ends the run before any section starts, with exit 2 and a message naming the value or line.
// targets: the scan targets, in order, when all are valid.
TStatus CheckScanOptions(const TOptions& options, platform::TDisk& disk, std::vector<std::string>& targets);
