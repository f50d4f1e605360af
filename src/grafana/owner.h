#pragma once
// Hands a directory tree to Grafana's service user and that user's login group.
#include <string>

#include "platform/commands.h"

namespace grafana {

// The shell reads grafana\: as "grafana:", so the group becomes grafana's login group.
std::string GrafanaChownCommand(const std::string& dir);

// Runs the command; its outcome is not examined. The root and the working directory are never
// handed over: a provisioning directory directly below "/" (or a relative one) would otherwise
// give away the whole system.
void GiveToGrafana(platform::TCommands& commands, const std::string& dir);

}  // namespace grafana
