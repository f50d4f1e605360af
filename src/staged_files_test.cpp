#include "src/staged_files.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "testing/fake_host.h"
#include "testing/results.h"

namespace {

using platform::FailureText;
using platform::Ok;
using platform::TCommand;
using platform::TOutcome;
using Strings = std::vector<std::string>;

const std::string kTarget = "/etc/tool/tool.yml";
const std::string kOther = "/etc/tool/other.yml";

// A tool that accepts a file unless it holds "bad", and notes every file it was shown with what
// the file held then.
struct THost : platform::TFakeHost {
  THost() {
    disk.Put(kTarget, "old\n", 0640);
    disk.Put(kOther, "other\n");
    commands.Install("tool");
    commands.On("tool check", [this](const TCommand& command) {
      const std::string& file = command.Argv.at(2);
      const std::string text = disk.Get(file).value_or("(none)");
      shown.push_back(file + ": " + text);
      if (text.find("bad") == std::string::npos) return TOutcome{"fine"};
      return TOutcome{"checking " + file + "\n\n  bad: line 1", "exit status 1"};
    });
  }
  // The files of the target's directory.
  Strings Dir() { return disk.List("/etc/tool").value_or(Strings{}); }

  TFileCheck check{"tool", [](const std::string& file) { return TCommand{{"tool", "check", file}, true}; },
                   "the tool refused the file", "the tool is not installed"};
  Strings shown;
};

// The tool sees the new text beside the target, where the target's relative references resolve;
// only then does the target change, in one rename that keeps its mode.
TEST(StagedFiles, StagedCheckedThenReplaced) {
  THost h;
  TStagedFiles files(h.host);
  const auto staged = files.Stage(kTarget, "new\n");
  ASSERT_TRUE(Ok(staged));
  EXPECT_TRUE(staged->starts_with("/etc/tool/.tool.yml.")) << *staged;
  EXPECT_EQ(files.StagedOf(kTarget), *staged);
  ASSERT_TRUE(Ok(files.Check(kTarget, h.check)));
  EXPECT_EQ(h.shown, Strings{*staged + ": new\n"});
  EXPECT_EQ(h.disk.Get(kTarget), "old\n");
  ASSERT_TRUE(Ok(files.Replace(kTarget)));
  EXPECT_EQ(h.disk.Get(kTarget), "new\n");
  EXPECT_EQ(h.disk.ModeOf(kTarget), 0640u);
  EXPECT_EQ(h.Dir(), (Strings{"other.yml", "tool.yml"}));
  EXPECT_TRUE(files.Staged().empty());
}

// A text that stands in for the staged one (naming other staged files) is checked from a copy
// beside the target, which goes right after the check; what is placed is the staged text.
TEST(StagedFiles, ACopyStandsInForTheCheck) {
  THost h;
  TStagedFiles files(h.host);
  ASSERT_TRUE(Ok(files.Stage(kTarget, "new\n")));
  ASSERT_TRUE(Ok(files.CheckAs(kTarget, "new, naming the staged rules\n", h.check)));
  ASSERT_EQ(h.shown.size(), 1u);
  EXPECT_NE(h.shown[0], files.StagedOf(kTarget) + ": new\n");
  EXPECT_TRUE(h.shown[0].ends_with(": new, naming the staged rules\n")) << h.shown[0];
  EXPECT_EQ(h.Dir().size(), 3u);  // the staged file only, beside the two
  ASSERT_TRUE(Ok(files.Replace(kTarget)));
  EXPECT_EQ(h.disk.Get(kTarget), "new\n");
  EXPECT_EQ(h.Dir(), (Strings{"other.yml", "tool.yml"}));
}

// A refused text leaves the target byte for byte and nothing beside it: the failure names the
// target and gives the tool's status and its report's lines.
TEST(StagedFiles, ARefusedTextLeavesTheTarget) {
  for (const bool copy : {false, true}) {
    SCOPED_TRACE(copy ? "checked as a copy" : "checked as staged");
    THost h;
    TStagedFiles files(h.host);
    ASSERT_TRUE(Ok(files.Stage(kTarget, copy ? "new\n" : "bad\n")));
    const platform::TResult<> checked = copy ? files.CheckAs(kTarget, "bad copy\n", h.check) : files.Check(kTarget, h.check);
    ASSERT_FALSE(checked);
    EXPECT_EQ(checked.error().Kind, platform::ErrorKind::Command);
    EXPECT_EQ(checked.error().Message(), "the tool refused the file: " + kTarget);
    EXPECT_EQ(checked.error().Why, "exit status 1");
    ASSERT_EQ(checked.error().Details.size(), 2u);
    EXPECT_EQ(checked.error().Details[1], "  bad: line 1");
    EXPECT_EQ(h.disk.Get(kTarget), "old\n");
    EXPECT_EQ(h.Dir(), (Strings{"other.yml", "tool.yml"}));
    EXPECT_EQ(files.StagedOf(kTarget), "");
  }
}

// Without the tool nothing is checked and the file goes in as it is.
TEST(StagedFiles, NoToolNoCheck) {
  THost h;
  h.commands.Uninstall("tool");
  TStagedFiles files(h.host);
  ASSERT_TRUE(Ok(files.Stage(kTarget, "bad\n")));
  ASSERT_TRUE(Ok(files.Check(kTarget, h.check)));
  EXPECT_TRUE(h.shown.empty());
  EXPECT_EQ(h.commands.Lookups(), Strings{"tool"});
  ASSERT_TRUE(Ok(files.Replace(kTarget)));
  EXPECT_EQ(h.disk.Get(kTarget), "bad\n");
}

// What was replaced or removed goes back as the run found it, a file the run made goes again;
// a target that cannot be put back is the failure, after the others went back.
TEST(StagedFiles, RollBackPutsEveryTargetBack) {
  THost h;
  const std::string made = "/etc/tool/made.yml";
  TStagedFiles files(h.host);
  for (const auto& [target, text] : {std::pair{kTarget, "new\n"}, std::pair{made, "made\n"}}) {
    ASSERT_TRUE(Ok(files.Stage(target, text)));
    ASSERT_TRUE(Ok(files.Replace(target)));
  }
  ASSERT_TRUE(Ok(files.Remove(kOther)));
  EXPECT_EQ(h.Dir(), (Strings{"made.yml", "tool.yml"}));
  ASSERT_TRUE(Ok(files.RollBack()));
  EXPECT_EQ(h.disk.Get(kTarget), "old\n");
  EXPECT_EQ(h.disk.Get(kOther), "other\n");
  EXPECT_EQ(h.Dir(), (Strings{"other.yml", "tool.yml"}));

  THost broken;
  TStagedFiles again(broken.host);
  ASSERT_TRUE(Ok(again.Stage(kTarget, "new\n")));
  ASSERT_TRUE(Ok(again.Replace(kTarget)));
  ASSERT_TRUE(Ok(again.Remove(kOther)));
  broken.disk.Fail("write", kTarget);
  EXPECT_EQ(FailureText(again.RollBack()), "write " + kTarget + ": Permission denied");
  EXPECT_EQ(broken.disk.Get(kOther), "other\n");
}

}  // namespace
