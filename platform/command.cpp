#include "platform/command.h"

#include "utils/quote.h"
#include "utils/text.h"

namespace platform {

namespace {

std::string ShownArgument(const std::string& argument) {
  static constexpr std::string_view kBare =
      "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789@%+=:,._-";
  if (!argument.empty() && argument.find_first_not_of(kBare) == std::string::npos) return argument;
  return utils::ShellQuote(argument);
}

}  // namespace

std::string Shown(const TCommand& command) {
  std::string line;
  for (const std::string& argument : command.Argv) line += (line.empty() ? "" : " ") + ShownArgument(argument);
  if (command.JoinErrors) line += " 2>&1";
  if (!command.OutputFile.empty()) line += " >" + ShownArgument(command.OutputFile);
  return line;
}

TResult<std::string> ResultOf(const TCommand& command, TOutcome outcome) {
  if (outcome.Why.empty()) return std::move(outcome.Output);
  TError error{ErrorKind::Command, "", "", std::move(outcome.Why)};
  if (command.JoinErrors) error.Details = utils::NonEmptyLines(outcome.Output);
  return Fail(std::move(error));
}

}  // namespace platform
