#pragma once
// The outside programs a section runs, looked up before the section changes anything, so that
// a missing one is named with the package to install instead of failing halfway.
#include <string>
#include <vector>

#include "platform/commands.h"
#include "platform/error.h"

struct TProgram {
  std::string Name;     // as the section's commands call it
  std::string Package;  // the Debian package that brings it
};

// Looks each program up in turn, as its commands will find it. The first one that is not
// installed ends the section with exit code 21 and "NAME is not installed (apt install PACKAGE)".
platform::TResult<> RequirePrograms(platform::TCommands& commands, const std::vector<TProgram>& programs);
