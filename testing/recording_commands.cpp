#include "testing/recording_commands.h"

#include <sstream>

namespace platform {

namespace {

std::vector<std::string> Split(std::string_view words) {
  std::vector<std::string> out;
  std::istringstream in{std::string(words)};
  for (std::string word; in >> word;) out.push_back(word);
  return out;
}

bool Begins(const std::vector<std::string>& argv, const std::vector<std::string>& prefix) {
  return prefix.size() <= argv.size() && std::equal(prefix.begin(), prefix.end(), argv.begin());
}

}  // namespace

std::string Words(const TCommand& command) {
  std::string line;
  for (const std::string& word : command.Argv) line += (line.empty() ? "" : " ") + word;
  return line;
}

void TRecordingCommands::On(std::string_view prefix, TAnswer answer) {
  rules_.emplace_back(Split(prefix), std::move(answer));
}

void TRecordingCommands::Fail(std::string_view prefix) {
  On(prefix, [](const TCommand&) { return TOutcome{"", "exit status 1"}; });
}

void TRecordingCommands::Install(const std::string& program, std::string path) {
  installed_[program] = path.empty() ? "/usr/bin/" + program : std::move(path);
}

void TRecordingCommands::Uninstall(const std::string& program) { installed_.erase(program); }

TOutcome TRecordingCommands::Answer(const TCommand& command) {
  commands_.push_back(Words(command));
  given_.push_back(command);
  for (auto it = rules_.rbegin(); it != rules_.rend(); ++it) {
    if (Begins(command.Argv, it->first)) return it->second(command);
  }
  return {};
}

TResult<std::string> TRecordingCommands::Query(const TCommand& command) { return ResultOf(command, Answer(command)); }

TResult<std::string> TRecordingCommands::QueryLines(const TCommand& command, const TLineSink& onLine,
                                                    const TTick& onTick) {
  TOutcome outcome = Answer(command);
  std::istringstream lines(outcome.Output);
  for (std::string line; std::getline(lines, line);) {
    onLine(line);
    if (onTick) onTick();
  }
  if (onTick) onTick();
  return ResultOf(command, std::move(outcome));
}

TResult<> TRecordingCommands::Action(const TCommand& command) {
  actions_.push_back(Words(command));
  TRY(ResultOf(command, Answer(command)));
  return {};
}

std::optional<std::string> TRecordingCommands::FindProgram(const std::string& name) {
  lookups_.push_back(name);
  auto it = installed_.find(name);
  if (it == installed_.end()) return std::nullopt;
  return it->second;
}

}  // namespace platform
