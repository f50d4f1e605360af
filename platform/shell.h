#pragma once
// The one place where the program starts a process: a command line handed to the shell.
#include <functional>
#include <string>
#include <string_view>
#include <utility>

#include "utils/error.h"

namespace platform {

// Takes each line of a command's standard output, without its newline, while the command runs;
// a last line without a newline comes when it ends.
using TLineSink = std::function<void(std::string_view line)>;

struct TShellSettings {
  std::string Shell;

  // Output trimmed of Unicode white space, and an error: "exit status N", "signal: NAME",
  // or why the shell could not be started. Error output goes where the logger's settings say.
  std::pair<std::string, utils::Error> ShellExec(const std::string& command) const;
  // The same, and every line of standard output handed to onLine as soon as it is written.
  std::pair<std::string, utils::Error> ShellExec(const std::string& command, const TLineSink& onLine) const;
};

}  // namespace platform
