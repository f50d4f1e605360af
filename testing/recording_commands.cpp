#include "testing/recording_commands.h"

namespace platform {

void TRecordingCommands::On(const std::string& prefix, TAnswer answer) {
  rules_.emplace_back(prefix, std::move(answer));
}

void TRecordingCommands::Fail(const std::string& prefix) {
  On(prefix, [](const std::string&) { return TCommandResult{"", "exit status 1"}; });
}

TCommandResult TRecordingCommands::Answer(const std::string& command) {
  commands_.push_back(command);
  for (auto it = rules_.rbegin(); it != rules_.rend(); ++it) {
    if (command.compare(0, it->first.size(), it->first) == 0) return it->second(command);
  }
  return {"", std::nullopt};
}

TCommandResult TRecordingCommands::Query(const std::string& command) { return Answer(command); }

TCommandResult TRecordingCommands::Action(const std::string& command) {
  actions_.push_back(command);
  return Answer(command);
}

}  // namespace platform
