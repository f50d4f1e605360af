#pragma once
// Where the node exporter program lives on this host.
#include <string>

#include "platform/commands.h"

namespace nodeexporter {

// The path that `command -v` prints for the program the unit is named after (node-exporter,
// prometheus-node-exporter), or the fallback path when it prints nothing. Logs the path found
// at level debug.
std::string FindExecutable(platform::TCommands& commands, const std::string& unitName);

}  // namespace nodeexporter
