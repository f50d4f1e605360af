#pragma once
// Outside commands as the sections see them. A query only reads the host (or writes below the
// run's temporaries) and always runs; an action changes the host, and the preview of -diff
// records it instead of running it.
#include <chrono>
#include <optional>
#include <string>
#include <thread>

#include "platform/command.h"
#include "platform/error.h"
#include "platform/runner.h"

namespace platform {

class TCommands {
 public:
  virtual ~TCommands() = default;
  // nmap, the curl probe and download, systemctl is-enabled/is-active/show, journalctl, tar into
  // a temporary directory, the merge script, promtool and amtool checks, diff. The command's
  // output, or why it failed.
  virtual TResult<std::string> Query(const TCommand& command) = 0;
  // A query whose standard output is also handed over line by line while it runs (a long
  // scan's progress). Runners that cannot stream hand the lines over once it has ended.
  virtual TResult<std::string> QueryLines(const TCommand& command, const TLineSink& onLine);
  // systemctl daemon-reload/enable/disable/start/stop/restart/reload/reset-failed, chown, chmod.
  virtual TResult<> Action(const TCommand& command) = 0;
  // The program file that name stands for, looked up as a command finds it; nothing when the
  // program is not installed.
  virtual std::optional<std::string> FindProgram(const std::string& name) = 0;
  bool IsInstalled(const std::string& name) { return FindProgram(name).has_value(); }
  // Whether actions really run; waiting for their effect makes sense only then.
  virtual bool Acts() const { return true; }
  // Waits between two looks at something that takes time, such as a unit coming up.
  virtual void Pause(std::chrono::milliseconds length) { std::this_thread::sleep_for(length); }
};

// Runs both kinds as processes of their own (platform/runner.h).
class TRealCommands : public TCommands {
 public:
  TResult<std::string> Query(const TCommand& command) override { return ResultOf(command, Run(command)); }
  TResult<std::string> QueryLines(const TCommand& command, const TLineSink& onLine) override {
    return ResultOf(command, Run(command, onLine));
  }
  TResult<> Action(const TCommand& command) override {
    TRY(ResultOf(command, Run(command)));
    return {};
  }
  std::optional<std::string> FindProgram(const std::string& name) override { return platform::FindProgram(name); }
};

}  // namespace platform
