#pragma once
// A unit's start line as systemd runs it: systemctl shows the line with its variables
// unexpanded ("argv[]=/usr/bin/prometheus-alertmanager $ARGS"), so the unit's environment files
// are read and the variables expanded here, by systemd's rules.
#include <map>
#include <string>
#include <vector>

#include "platform/commands.h"
#include "platform/disk.h"
#include "platform/error.h"

namespace platform {

struct TEnvironmentFileRef {
  std::string Path;
  bool Optional = false;  // "EnvironmentFile=-PATH": a missing file is no failure
};

struct TUnitStart {
  std::string Unit;
  std::string LoadState;  // loaded, masked, not-found, bad-setting; "" where systemctl told nothing
  std::string Fragment;   // the unit file systemd loaded (the mask's link, for a masked unit)
  std::vector<std::string> DropIns;
  std::vector<TEnvironmentFileRef> EnvironmentFiles;  // in the order systemd reads them
  // The first ExecStart= as systemd shows it, split at blanks; its variables unexpanded.
  std::vector<std::string> Line;
  // The same with the environment files' variables expanded, as the process gets it.
  std::vector<std::string> Argv;
  std::map<std::string, std::string> Variables;   // every variable the files assign, its last value
  std::map<std::string, std::string> AssignedIn;  // and the file that assigned it last
  std::string LineFile;  // where the start line is written: the last drop-in with ExecStart=, else Fragment

  bool Masked() const { return LoadState == "masked"; }
  // Whether the start line passes name's value as words of their own ("$NAME" as a word).
  bool PassesWords(const std::string& name) const;
};

// The unit's start line as systemd would run it now (systemctl show; the environment files read
// through disk). A file that cannot be read fails as "read file: PATH"; a missing one is empty.
TResult<TUnitStart> ReadUnitStart(TDisk& disk, TCommands& commands, const std::string& unit);

// The words of line with the variables expanded as systemd does at exec: "$NAME" as a word of
// its own becomes the value's words, "${NAME}" within a word the value, "$$" one "$"; a
// variable that is not set is empty.
std::vector<std::string> ExpandStartLine(const std::vector<std::string>& line,
                                         const std::map<std::string, std::string>& variables);

}  // namespace platform
