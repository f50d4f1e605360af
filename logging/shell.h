#pragma once
// Runs one command line through the shell of the shell settings.
#include <string>
#include <utility>

#include "utils/error.h"

struct TlogShell {
  std::string Shell;

  // Output trimmed of Unicode white space, and an error: "exit status N", "signal: NAME",
  // or why the shell could not be started.
  std::pair<std::string, Error> ShellExec(const std::string& command) const;
};

namespace tshell {
// The one shell settings record that every section uses; start-up stores "bash" in it.
TlogShell& Shared();
// Shorthand for Shared().ShellExec(command).
std::pair<std::string, Error> Exec(const std::string& command);
}  // namespace tshell
