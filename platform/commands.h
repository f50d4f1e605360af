#pragma once
// Outside commands as the sections see them. A query only reads the host (or writes below the
// run's temporaries) and always runs; an action changes the host, and the preview of -diff
// records it instead of running it.
#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "platform/command.h"
#include "platform/error.h"
#include "platform/runner.h"

namespace platform {

// A query that runs beside the caller's other work (the probe of hosts that a scan reported, while
// the scan goes on): started at once; what it writes and its end reach the caller only when it
// looks, on the caller's own thread.
class TQueryBeside {
 public:
  virtual ~TQueryBeside() = default;
  // The lines written since the last look go to onLine, without waiting; true once the query
  // has ended and every line went.
  virtual bool Look(const TLineSink& onLine) = 0;
  // Waits for the end, the remaining lines to onLine: the query's output, or why it failed.
  virtual TResult<std::string> Wait(const TLineSink& onLine) = 0;
};

class TCommands {
 public:
  virtual ~TCommands() = default;
  // nmap, the curl probe and download, systemctl is-enabled/is-active/show, journalctl, tar into
  // a temporary directory, the merge script, promtool and amtool checks, diff. The command's
  // output, or why it failed.
  virtual TResult<std::string> Query(const TCommand& command) = 0;
  // A query whose standard output is also handed over line by line while it runs (a long
  // scan's progress); onTick, where given, is called while it runs (runner.h) and once at its
  // end. Runners that cannot stream hand the lines over once it has ended, each followed by a
  // tick.
  virtual TResult<std::string> QueryLines(const TCommand& command, const TLineSink& onLine,
                                          const TTick& onTick = {});
  // The query started to run beside the caller. Runners that run one command at a time (the
  // tests') run it to its end here; its lines come at the first look.
  virtual std::unique_ptr<TQueryBeside> StartQuery(const TCommand& command);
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
  TResult<std::string> QueryLines(const TCommand& command, const TLineSink& onLine,
                                  const TTick& onTick = {}) override {
    return ResultOf(command, Run(command, onLine, onTick));
  }
  std::unique_ptr<TQueryBeside> StartQuery(const TCommand& command) override;
  TResult<> Action(const TCommand& command) override {
    TRY(ResultOf(command, Run(command)));
    return {};
  }
  std::optional<std::string> FindProgram(const std::string& name) override { return platform::FindProgram(name); }
};

}  // namespace platform
