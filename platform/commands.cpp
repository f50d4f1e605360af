#include "platform/commands.h"

#include <algorithm>
#include <string_view>
#include <vector>

namespace platform {

namespace {

// Hands the lines of text to onLine, each followed by onTick where there is one.
void HandOver(std::string_view text, const TLineSink& onLine, const TTick& onTick = {}) {
  while (!text.empty()) {
    const size_t nl = std::min(text.find('\n'), text.size());
    onLine(text.substr(0, nl));
    if (onTick) onTick();
    text.remove_prefix(std::min(nl + 1, text.size()));
  }
}

// A query that ran to its end when it was started; its lines (also those of a query that
// failed) wait for the first look.
class TQueryRun : public TQueryBeside {
 public:
  TQueryRun(TCommands& commands, const TCommand& command)
      : result_(commands.QueryLines(command, [this](std::string_view line) { lines_.emplace_back(line); })) {}
  bool Look(const TLineSink& onLine) override {
    for (const std::string& line : lines_) onLine(line);
    lines_.clear();
    return true;
  }
  TResult<std::string> Wait(const TLineSink& onLine) override {
    Look(onLine);
    return result_;
  }

 private:
  std::vector<std::string> lines_;
  TResult<std::string> result_;
};

// A query running in a process of its own beside the caller.
class TQueryRunning : public TQueryBeside {
 public:
  explicit TQueryRunning(TCommand command) : command_(std::move(command)), started_(command_) {}
  bool Look(const TLineSink& onLine) override { return started_.Look(onLine); }
  TResult<std::string> Wait(const TLineSink& onLine) override { return ResultOf(command_, started_.Wait(onLine)); }

 private:
  TCommand command_;
  TStartedCommand started_;
};

}  // namespace

TResult<std::string> TCommands::QueryLines(const TCommand& command, const TLineSink& onLine, const TTick& onTick) {
  TResult<std::string> result = Query(command);
  if (result) HandOver(*result, onLine, onTick);
  if (onTick) onTick();
  return result;
}

std::unique_ptr<TQueryBeside> TCommands::StartQuery(const TCommand& command) {
  return std::make_unique<TQueryRun>(*this, command);
}

std::unique_ptr<TQueryBeside> TRealCommands::StartQuery(const TCommand& command) {
  return std::make_unique<TQueryRunning>(command);
}

}  // namespace platform
