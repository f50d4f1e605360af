#pragma once
// Commands for tests: every command is recorded, none is run; answers come from rules.
#include <functional>
#include <string>
#include <vector>

#include "platform/commands.h"

namespace platform {

class TRecordingCommands : public TCommands {
 public:
  using TAnswer = std::function<TCommandResult(const std::string& command)>;

  // Commands that begin with prefix are answered by answer; the latest matching rule wins.
  // Commands without a rule succeed with no output.
  void On(const std::string& prefix, TAnswer answer);
  // Shorthand: commands beginning with prefix fail with "exit status 1".
  void Fail(const std::string& prefix);

  TCommandResult Query(const std::string& command) override;
  TCommandResult Action(const std::string& command) override;
  // Tests do not wait: the answers stand for what time would bring.
  void Pause(std::chrono::milliseconds) override {}

  // Every command in order, queries and actions alike.
  const std::vector<std::string>& Commands() const { return commands_; }
  // Only the actions, in order.
  const std::vector<std::string>& Actions() const { return actions_; }

 private:
  TCommandResult Answer(const std::string& command);

  std::vector<std::pair<std::string, TAnswer>> rules_;
  std::vector<std::string> commands_;
  std::vector<std::string> actions_;
};

}  // namespace platform
