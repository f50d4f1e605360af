#pragma once
// Commands in -diff mode: queries run as usual, actions are only recorded, shown as they would run.
#include "platform/commands.h"
#include "platform/preview/journal.h"

namespace platform {

class TPreviewCommands : public TCommands {
 public:
  TPreviewCommands(TCommands& base, TPreviewJournal& journal) : base_(base), journal_(journal) {}
  TResult<std::string> Query(const TCommand& command) override { return base_.Query(command); }
  TResult<std::string> QueryLines(const TCommand& command, const TLineSink& onLine,
                                  const TTick& onTick = {}) override {
    return base_.QueryLines(command, onLine, onTick);
  }
  std::unique_ptr<TQueryBeside> StartQuery(const TCommand& command) override { return base_.StartQuery(command); }
  // Taken to succeed: a real run would go on from here.
  TResult<> Action(const TCommand& command) override {
    journal_.Ran(Shown(command));
    return {};
  }
  std::optional<std::string> FindProgram(const std::string& name) override { return base_.FindProgram(name); }
  bool Acts() const override { return false; }

 private:
  TCommands& base_;
  TPreviewJournal& journal_;
};

}  // namespace platform
