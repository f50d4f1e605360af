#pragma once
// Outside commands as the sections see them. A query only reads the host (or writes below the
// run's temporaries) and always runs; an action changes the host, and the check mode of -diff
// records it instead of running it.
#include <algorithm>
#include <chrono>
#include <string>
#include <string_view>
#include <thread>
#include <utility>

#include "platform/shell.h"
#include "utils/error.h"

namespace platform {

using utils::Error;

// Trimmed standard output and the runner's error, as ShellExec gives them.
using TCommandResult = std::pair<std::string, Error>;

class TCommands {
 public:
  virtual ~TCommands() = default;
  // command -v, nmap, the curl probe and download, systemctl is-enabled/is-active, jq, tar
  // into a temporary directory, diff.
  virtual TCommandResult Query(const std::string& command) = 0;
  // A query whose standard output is also handed over line by line while it runs (a long
  // scan's progress). Runners that cannot stream hand the lines over once it has ended.
  virtual TCommandResult QueryLines(const std::string& command, const TLineSink& onLine) {
    TCommandResult result = Query(command);
    std::string_view rest = result.first;
    while (!rest.empty()) {
      const size_t nl = std::min(rest.find('\n'), rest.size());
      onLine(rest.substr(0, nl));
      rest.remove_prefix(std::min(nl + 1, rest.size()));
    }
    return result;
  }
  // systemctl daemon-reload/enable/disable/start/stop/restart/reload, chown, chmod.
  virtual TCommandResult Action(const std::string& command) = 0;
  // Whether actions really run; waiting for their effect makes sense only then.
  virtual bool Acts() const { return true; }
  // Waits between two looks at something that takes time, such as a unit coming up.
  virtual void Pause(std::chrono::milliseconds length) { std::this_thread::sleep_for(length); }
};

// Runs both kinds through the shell.
class TShellCommands : public TCommands {
 public:
  explicit TShellCommands(TShellSettings shell) : shell_(std::move(shell)) {}
  TCommandResult Query(const std::string& command) override { return shell_.ShellExec(command); }
  TCommandResult QueryLines(const std::string& command, const TLineSink& onLine) override {
    return shell_.ShellExec(command, onLine);
  }
  TCommandResult Action(const std::string& command) override { return shell_.ShellExec(command); }

 private:
  TShellSettings shell_;
};

}  // namespace platform
