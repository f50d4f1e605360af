#pragma once
// Files that go in place only once a tool has accepted them: stage, check, replace, roll back.
// Each new text is written beside its target, where the target's relative references resolve,
// checked there by the tool that knows the format, and renamed over the target in one step; a
// refused text leaves the target byte for byte. What was replaced can be put back as the run
// found it, when the service then refuses it. A staged file that is never put in place is one
// of the run's temporaries, which the change set removes at the end of every run.
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/command.h"
#include "platform/error.h"
#include "platform/platform.h"

// How a file is checked: the tool, its check of a file, and what a refusal or a missing tool says.
struct TFileCheck {
  std::string Program;  // looked up first: where it is not installed, nothing is checked
  // The tool's check of file; where its error output joins, the report's lines are a refusal's details.
  std::function<platform::TCommand(const std::string& file)> Command;
  std::string Refused;       // the failure's step: "promtool refused the configuration"
  std::string Missing = {};  // the warning where the tool is not installed; "" says nothing
};

// Has check's tool look at file; target is the path the messages name. A refusal fails with
// exit 21, "REFUSED: TARGET", the tool's exit status and its report's lines; a tool that is not
// installed passes, with check.Missing as a warning.
platform::TResult<> CheckFile(platform::TPlatform& host, const TFileCheck& check, const std::string& file,
                              const std::string& target);

class TStagedFiles {
 public:
  explicit TStagedFiles(platform::TPlatform& host) : host_(host), mark_(host.Changes.Mark()) {}

  // Writes text beside target (with options' mode and owner, else target's), or in the directory
  // staging where one is given (TDisk::WriteBeside): the staged file's path. Fails as "making
  // file: TARGET".
  platform::TResult<std::string> Stage(const std::string& target, std::string_view text,
                                       const platform::TWriteOptions& options = {}, const std::string& staging = "");
  // The staged file of target, "" where none is staged.
  std::string StagedOf(const std::string& target) const;
  // The disk the files are staged on.
  platform::TDisk& Disk() const { return host_.Changes; }
  // Every target staged and not yet in place, with its staged file, in the order staged.
  const std::vector<std::pair<std::string, std::string>>& Staged() const { return staged_; }
  // Has check's tool accept what is staged for target. A refused file is unstaged at once.
  platform::TResult<> Check(const std::string& target, const TFileCheck& check);
  // The same for text standing in for the staged file (a copy that names other staged files
  // where target will name them in place), itself staged beside target for the check only.
  platform::TResult<> CheckAs(const std::string& target, std::string_view text, const TFileCheck& check);
  // Renames the staged file over target. Fails as "making file: TARGET".
  platform::TResult<> Replace(const std::string& target);
  // Writes text over target at once, for a file no tool checks (a password: options give a new
  // file's mode), to be put back with the others. Fails as "making file: TARGET".
  platform::TResult<> Write(const std::string& target, std::string_view text, const platform::TWriteOptions& options);
  // Makes the directory dir (a staging place of root's: mode) where it is missing, to be taken
  // away again with the others. Fails as "make dir: DIR".
  platform::TResult<> MakeDir(const std::string& dir, mode_t mode);
  // Takes target away, to be put back with the others. Fails as "remove file: TARGET".
  platform::TResult<> Remove(const std::string& target);
  // Puts every target replaced or removed here back as it was when the helper began, in the
  // order they changed, but those in later (for a second call, when what still uses them has let
  // go); the first failure, after trying all.
  platform::TResult<> RollBack(const std::vector<std::string>& later = {});

 private:
  platform::TResult<> Unstage(const std::string& target);

  platform::TPlatform& host_;
  platform::TChangeSet::TMark mark_;
  std::vector<std::pair<std::string, std::string>> staged_;  // target, the file beside it
  std::vector<std::string> changed_;                         // targets replaced or removed, in order
};
