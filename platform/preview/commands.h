#pragma once
// Commands in -diff mode: queries run as usual, actions are only recorded.
#include "platform/preview/journal.h"
#include "platform/commands.h"

namespace platform {

class TPreviewCommands : public TCommands {
 public:
  TPreviewCommands(TCommands& base, TPreviewJournal& journal) : base_(base), journal_(journal) {}
  TCommandResult Query(const std::string& command) override { return base_.Query(command); }
  TCommandResult QueryLines(const std::string& command, const TLineSink& onLine) override {
    return base_.QueryLines(command, onLine);
  }
  // Taken to succeed: a real run would go on from here.
  TCommandResult Action(const std::string& command) override {
    journal_.Ran(command);
    return {"", std::nullopt};
  }
  bool Acts() const override { return false; }

 private:
  TCommands& base_;
  TPreviewJournal& journal_;
};

}  // namespace platform
