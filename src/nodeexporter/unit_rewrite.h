#pragma once
// Rewrites of the packaged node exporter unit: pure functions on its text.
#include <string>

namespace nodeexporter {

// "ExecStart=EXE --collector.textfile.directory=/var/lib/node_exporter --collector.systemd"
std::string ConfigureStartLine(const std::string& executable);
// "ExecStart=EXE"
std::string UnconfigureStartLine(const std::string& executable);

// Only lines whose key is exactly ExecStart or EnvironmentFile are replaced, each whole line by
// the new one; ExecStartPre=, ExecStartPost=, comments and all other lines keep their bytes.
// A line continued by a trailing backslash is replaced together with its continuation lines, as
// systemd reads them as one. An optional environment file ("EnvironmentFile=-...") stays optional.
// A unit without such a line gets none: nothing is inserted. Without ownEnvironment (this
// distribution's environment file is not installed) the environment lines stay as they are.
std::string ConfigureUnit(std::string unit, const std::string& executable, bool ownEnvironment = true);
// Start lines only; environment lines stay as they are.
std::string UnconfigureUnit(std::string unit, const std::string& executable);

}  // namespace nodeexporter
