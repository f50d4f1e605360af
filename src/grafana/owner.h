#pragma once
// Hands a directory tree to Grafana's service user and that user's login group.
#include <string>

#include "platform/platform.h"

namespace grafana {

// The shell reads grafana\: as "grafana:", so the group becomes grafana's login group. chown -R
// follows no link, inside the tree or as the named directory itself.
std::string GrafanaChownCommand(const std::string& dir);

// Whether dir must never be handed over: "/", a directory of the first two levels of the
// file system hierarchy (/etc, /usr/share, /var/lib, /home and the like), a relative directory
// (which would name the current one), or a directory that is or holds a home directory: one
// directly below /home, or that of a user of passwd (the text of /etc/passwd) other than grafana.
bool NeverHandedOver(const std::string& dir, const std::string& passwd);

// Runs the command unless the directory is never handed over, which is said in a warn line; the
// command's outcome is not examined.
void GiveToGrafana(platform::TPlatform& host, const std::string& dir);

}  // namespace grafana
