#pragma once
// Hands a directory tree to Grafana's service user and that user's login group.
#include <string>

#include "platform/command.h"
#include "platform/platform.h"

namespace grafana {

// chown -R grafana: DIR: "grafana:" makes the group grafana's login group. chown -R follows no
// link, inside the tree or as the named directory itself.
platform::TCommand GrafanaChown(const std::string& dir);

// Whether dir must never be handed over: "/", a directory of the first two levels of the
// file system hierarchy (/etc, /usr/share, /var/lib, /home and the like), a relative directory
// (which would name the current one), or a home directory, a directory below or above one: one
// below /home, or of a user of passwd (the text of /etc/passwd) other than grafana. Below a
// home its owner could swap a directory on the way for a link.
bool NeverHandedOver(const std::string& dir, const std::string& passwd);

// What the run saw of a directory before it made it or wrote into it.
struct TOwnerFacts {
  bool MadeByRun = false;  // nothing was there
  bool Empty = false;
  bool Grafanas = false;  // owned by the grafana user already
};

// Looks at dir before the run makes it or writes into it; passwd names grafana's uid.
TOwnerFacts LookBeforeWriting(platform::TDisk& disk, const std::string& dir, const std::string& passwd);

enum class THandOver {
  Give,         // Grafana's: below /var/lib/grafana, /etc/grafana or the home; made by the run; empty; grafana's
  SystemOrHome, // never, whatever it holds
  NotGrafanas,  // someone else's files
};

// Whether dir goes to grafana: it must be Grafana's own place (/var/lib/grafana or below it,
// below /etc/grafana, below home, GRAFANA_HOME) or hold nothing of anyone else (the run made
// it, it was empty, or it is grafana's already); a system or home directory never goes.
THandOver HandOverRule(const std::string& dir, const std::string& home, const TOwnerFacts& facts,
                       const std::string& passwd);

// Runs the command when the rule gives dir to grafana; otherwise says why not in a warn line. The
// command's outcome is not examined: Grafana only needs to read what it is given.
void GiveToGrafana(platform::TPlatform& host, const std::string& dir, const std::string& home,
                   const TOwnerFacts& facts);

}  // namespace grafana
