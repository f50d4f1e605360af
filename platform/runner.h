#pragma once
// The one place where the program starts a process: a command's argument vector handed to the
// program itself, found in PATH as execvp finds it, with no shell in between.
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/command.h"

namespace platform {

// Takes each line of a command's standard output, without its newline, while the command runs;
// a last line without a newline comes when it ends.
using TLineSink = std::function<void(std::string_view line)>;
// Called while a command runs, after what it wrote and at least every kTickEvery: the caller
// looks after work of its own meanwhile (the probes of hosts that a scan already reported).
using TTick = std::function<void()>;
inline constexpr std::chrono::milliseconds kTickEvery{20};

// Runs command in a process group of its own and waits for it: its output trimmed of Unicode
// white space, and why it failed ("exit status N", "signal: NAME", or why it could not start).
// Error output goes where the logger's settings say, unless it joins the output. Every line of
// standard output goes to onLine, where there is one, as soon as it is written; onTick, where
// there is one, is called while it runs and once after it ended. Once the run is interrupted no
// command starts, and the running ones are stopped.
TOutcome Run(const TCommand& command, const TLineSink& onLine = {}, const TTick& onTick = {});

class TChild;

// A command started as Run starts it and left running beside the caller, who reads what it
// wrote only when it looks, on its own thread. A command still running when the object goes
// is stopped (SIGTERM to its process group) and reaped.
class TStartedCommand {
 public:
  explicit TStartedCommand(const TCommand& command);
  ~TStartedCommand();
  TStartedCommand(const TStartedCommand&) = delete;
  TStartedCommand& operator=(const TStartedCommand&) = delete;

  // The lines written since the last look go to onLine, without waiting for more; true once the
  // command has ended (or could not start) and every line went.
  bool Look(const TLineSink& onLine);
  // Waits for the end, the remaining lines to onLine: how it ended, as Run tells it.
  TOutcome Wait(const TLineSink& onLine);

 private:
  std::unique_ptr<TChild> child_;
  std::optional<TOutcome> outcome_;
};

// The program file that name stands for, as Run finds it: a name with "/" as it is, any other
// in the directories of PATH (an empty entry is the current one). Nothing when none is there.
std::optional<std::string> FindProgram(const std::string& name);

}  // namespace platform
