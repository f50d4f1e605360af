#pragma once
// Commands for tests: every command is recorded, none is run; answers come from rules that
// match the start of a command's argument vector.
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "platform/commands.h"

namespace platform {

class TRecordingCommands : public TCommands {
 public:
  using TAnswer = std::function<TOutcome(const TCommand& command)>;

  // Commands whose arguments begin with prefix's words (split at blanks: "systemctl is-active"
  // is {"systemctl", "is-active"}) are answered by answer; the latest matching rule wins.
  // Commands without a rule succeed with no output.
  void On(std::string_view prefix, TAnswer answer);
  // Shorthand: commands beginning with prefix fail with "exit status 1".
  void Fail(std::string_view prefix);
  // FindProgram finds program at path (/usr/bin/PROGRAM when none is given); a program never
  // installed is not found.
  void Install(const std::string& program, std::string path = "");
  void Uninstall(const std::string& program);

  TResult<std::string> Query(const TCommand& command) override;
  // The answer's lines are handed over before the result, also when it failed, as a command's
  // lines come while it runs; a tick follows each line, and one more the end.
  TResult<std::string> QueryLines(const TCommand& command, const TLineSink& onLine,
                                  const TTick& onTick = {}) override;
  TResult<> Action(const TCommand& command) override;
  std::optional<std::string> FindProgram(const std::string& name) override;
  // Tests do not wait: the answers stand for what time would bring.
  void Pause(std::chrono::milliseconds) override {}

  // Every command in order, queries and actions alike, each as its arguments joined by blanks.
  const std::vector<std::string>& Commands() const { return commands_; }
  // Only the actions, in order.
  const std::vector<std::string>& Actions() const { return actions_; }
  // Every command as it was given.
  const std::vector<TCommand>& Given() const { return given_; }
  // The programs looked up, in order.
  const std::vector<std::string>& Lookups() const { return lookups_; }

 private:
  TOutcome Answer(const TCommand& command);

  std::vector<std::pair<std::vector<std::string>, TAnswer>> rules_;
  std::map<std::string, std::string> installed_;
  std::vector<std::string> commands_;
  std::vector<std::string> actions_;
  std::vector<TCommand> given_;
  std::vector<std::string> lookups_;
};

// A command's arguments joined by blanks, as the recording shows it.
std::string Words(const TCommand& command);

}  // namespace platform
