#pragma once
// Where the node exporter program lives on this host.
#include <string>

#include "platform/commands.h"

namespace nodeexporter {

// Where the program the unit is named after (node-exporter, prometheus-node-exporter) is found
// in PATH, or the fallback path where it is not installed. Logs the path found at level debug.
std::string FindExecutable(platform::TCommands& commands, const std::string& unitName);

}  // namespace nodeexporter
