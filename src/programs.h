#pragma once
// The outside programs a section runs, looked up before the section changes anything, so that
// a missing one is named with the package to install instead of failing halfway.
#include <string>
#include <vector>

#include "platform/commands.h"
#include "src/error_check.h"

struct TProgram {
  std::string Name;     // as the section's command lines call it
  std::string Package;  // the Debian package that brings it
};

// Asks `command -v` for each program in turn. The first one that is not found ends the section
// with exit code 21 and "NAME is not installed (apt install PACKAGE)". A lookup that fails in
// another way (the shell cannot start) tells nothing about the program: the section goes on,
// and the step that runs it reports that failure as its own.
TStatus RequirePrograms(platform::TCommands& commands, const std::vector<TProgram>& programs);
