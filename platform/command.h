#pragma once
// An outside command as the program runs it: an argument vector handed to the program itself,
// never a line for a shell, so no value can turn into syntax.
#include <string>
#include <vector>

#include "platform/error.h"

namespace platform {

struct TCommand {
  std::vector<std::string> Argv;  // the program, found in PATH unless it names a path, and its arguments
  // Standard error joins standard output: the caller shows the tool's own words (promtool's
  // verdict, curl's error line), which also become a failure's details.
  bool JoinErrors = false;
  // Where set, standard output goes to this file (made, or emptied) instead of to the caller.
  std::string OutputFile = {};
};

// The command as a shell line, only to show it ("would run: ...", a failure's message): each
// argument bare where it is made only of letters, digits and @%+=:,._- (a unit, a verb, an
// option), in single quotes otherwise, paths among them, so that where each ends shows.
std::string Shown(const TCommand& command);

// What a command did: its output, trimmed of white space around it, and why it failed, empty
// when it exited with status 0. The runner and the tests' fakes answer with it.
struct TOutcome {
  std::string Output;
  std::string Why = {};  // "exit status 2", "signal: killed", why it could not start
};

// outcome as the result of a step that ran command: its output, or a failure that says why;
// for a command whose error output joins, the failure's details are the output's lines.
TResult<std::string> ResultOf(const TCommand& command, TOutcome outcome);

}  // namespace platform
