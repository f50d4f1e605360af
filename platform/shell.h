#pragma once
// The one place where the program starts a process: a command line handed to the shell.
#include <string>
#include <utility>

#include "utils/error.h"

namespace platform {

struct TlogShell {
  std::string Shell;

  // Output trimmed of Unicode white space, and an error: "exit status N", "signal: NAME",
  // or why the shell could not be started. Error output goes where the logger's settings say.
  std::pair<std::string, utils::Error> ShellExec(const std::string& command) const;
};

}  // namespace platform
