#pragma once
// The one place where the program starts a process: a command's argument vector handed to the
// program itself, found in PATH as execvp finds it, with no shell in between.
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "platform/command.h"

namespace platform {

// Takes each line of a command's standard output, without its newline, while the command runs;
// a last line without a newline comes when it ends.
using TLineSink = std::function<void(std::string_view line)>;

// Runs command in a process group of its own and waits for it: its output trimmed of Unicode
// white space, and why it failed ("exit status N", "signal: NAME", or why it could not start).
// Error output goes where the logger's settings say, unless it joins the output. Every line of
// standard output goes to onLine, where there is one, as soon as it is written. Once the run is
// interrupted no command starts, and the running one is stopped.
TOutcome Run(const TCommand& command, const TLineSink& onLine = {});

// The program file that name stands for, as Run finds it: a name with "/" as it is, any other
// in the directories of PATH (an empty entry is the current one). Nothing when none is there.
std::optional<std::string> FindProgram(const std::string& name);

}  // namespace platform
