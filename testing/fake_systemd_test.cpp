#include "testing/fake_systemd.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/services.h"
#include "testing/results.h"

namespace platform {
namespace {

using Strings = std::vector<std::string>;

struct TFixture {
  TFixture() { systemd.Add("x.service", false, false); }
  TRecordingCommands commands;
  TFakeSystemd systemd{commands};
};

TEST(FakeSystemd, ActionsChangeWhatTheTestsAnswer) {
  TFixture f;
  EXPECT_FALSE(IsEnabled(f.commands, "x.service"));
  EXPECT_FALSE(IsActive(f.commands, "x.service"));
  EXPECT_TRUE(Ok(MakeEnabled(f.commands, "x.service")));
  EXPECT_TRUE(Ok(SystemctlAction(f.commands, "start", "x.service")));
  EXPECT_TRUE(f.systemd.Enabled("x.service"));
  EXPECT_EQ(f.systemd.ActiveState("x.service"), "active");
  EXPECT_EQ(ShowUnit(f.commands, "x.service", "ActiveState,SubState,Result,NRestarts"),
            (std::map<std::string, std::string>{
                {"ActiveState", "active"}, {"SubState", "running"}, {"Result", "success"}, {"NRestarts", "0"}}));
  EXPECT_TRUE(Ok(MakeDisabled(f.commands, "x.service")));
  EXPECT_TRUE(Ok(MakeStopped(f.commands, "x.service")));
  EXPECT_FALSE(f.systemd.Enabled("x.service"));
  EXPECT_EQ(f.systemd.ActiveState("x.service"), "inactive");
  EXPECT_EQ(f.commands.Actions(),
            (Strings{"systemctl enable x.service", "systemctl start x.service", "systemctl disable x.service",
                     "systemctl stop x.service"}));
  EXPECT_TRUE(Ok(SystemctlAction(f.commands, "daemon-reload")));
}

TEST(FakeSystemd, UnknownUnitsAndChosenActionsFail) {
  TFixture f;
  EXPECT_FALSE(IsEnabled(f.commands, "y.service"));
  EXPECT_FALSE(IsActive(f.commands, "y.service"));
  EXPECT_EQ(SystemctlAction(f.commands, "start", "y.service").error().Why, "exit status 5");

  f.systemd.FailAction("start", "x.service");
  f.systemd.FailAction("daemon-reload");
  EXPECT_EQ(SystemctlAction(f.commands, "start", "x.service").error().Why, "exit status 1");
  EXPECT_EQ(f.systemd.ActiveState("x.service"), "inactive");
  EXPECT_FALSE(SystemctlAction(f.commands, "daemon-reload"));
  EXPECT_TRUE(Ok(SystemctlAction(f.commands, "restart", "x.service")));  // only the chosen verb fails
  EXPECT_FALSE(SystemctlAction(f.commands, "frobnicate", "x.service"));
}

TEST(FakeSystemd, ReloadNeedsExecReloadAndARunningUnit) {
  TFixture f;
  f.systemd.Reloadable("x.service");
  EXPECT_TRUE(CanReload(f.commands, "x.service"));
  EXPECT_FALSE(SystemctlAction(f.commands, "reload", "x.service"));  // not running
  ASSERT_TRUE(Ok(SystemctlAction(f.commands, "start", "x.service")));
  EXPECT_TRUE(Ok(SystemctlAction(f.commands, "reload", "x.service")));
  f.systemd.Add("z.service", true, true);
  EXPECT_FALSE(CanReload(f.commands, "z.service"));
  EXPECT_FALSE(SystemctlAction(f.commands, "reload", "z.service"));
}

TEST(FakeSystemd, ABrokenUnitStartsAndThenFailsOrKeepsRestarting) {
  const TUnitTiming timing = TFakeSystemd::QuickTiming();
  for (const auto how : {TFakeSystemd::Breakage::Fails, TFakeSystemd::Breakage::Restarts}) {
    TFixture f;
    bool broken = true;
    f.systemd.Break("x.service", how, [&] { return broken; });
    // The action itself succeeds, as systemctl start of a simple service does.
    EXPECT_TRUE(Ok(SystemctlAction(f.commands, "start", "x.service")));
    const TResult<> up = WaitActive(f.commands, "x.service", timing);
    ASSERT_FALSE(up);
    if (how == TFakeSystemd::Breakage::Fails) {
      EXPECT_EQ(up.error().Why, "ActiveState=failed SubState=failed Result=exit-code");
      EXPECT_EQ(f.systemd.ActiveState("x.service"), "failed");
      EXPECT_FALSE(IsActive(f.commands, "x.service"));
    } else {
      EXPECT_EQ(up.error().Why, "ActiveState=active SubState=running Result=success (restarting)");
    }
    // Mended (the condition no longer holds), the unit comes up at its next restart.
    broken = false;
    EXPECT_TRUE(Ok(SystemctlAction(f.commands, "restart", "x.service")));
    EXPECT_TRUE(Ok(WaitActive(f.commands, "x.service", timing)));
  }
}

TEST(FakeSystemd, JournalLinesPerUnit) {
  TFixture f;
  f.systemd.Journal("x.service", {"line 1", "line 2"});
  EXPECT_EQ(f.commands.Query(JournalSince("x.service", 1)).value_or("<failed>"), "line 1\nline 2");
  EXPECT_EQ(f.commands.Query(JournalSince("y.service", 1)).value_or("<failed>"), "");
}

}  // namespace
}  // namespace platform
