#include "testing/fake_systemd.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/services.h"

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
  EXPECT_FALSE(MakeEnabled(f.commands, "x.service"));
  EXPECT_FALSE(Systemctl(f.commands, "start", "x.service"));
  EXPECT_TRUE(f.systemd.Enabled("x.service"));
  EXPECT_EQ(f.systemd.ActiveState("x.service"), "active");
  EXPECT_EQ(ShowUnit(f.commands, "x.service", "ActiveState,SubState,Result,NRestarts"),
            (std::map<std::string, std::string>{
                {"ActiveState", "active"}, {"SubState", "running"}, {"Result", "success"}, {"NRestarts", "0"}}));
  EXPECT_FALSE(MakeDisabled(f.commands, "x.service"));
  EXPECT_FALSE(MakeStopped(f.commands, "x.service"));
  EXPECT_FALSE(f.systemd.Enabled("x.service"));
  EXPECT_EQ(f.systemd.ActiveState("x.service"), "inactive");
  EXPECT_EQ(f.commands.Actions(),
            (Strings{"systemctl enable x.service", "systemctl start x.service", "systemctl disable x.service",
                     "systemctl stop x.service"}));
  EXPECT_FALSE(Systemctl(f.commands, "daemon-reload"));
}

TEST(FakeSystemd, UnknownUnitsAndChosenActionsFail) {
  TFixture f;
  EXPECT_FALSE(IsEnabled(f.commands, "y.service"));
  EXPECT_FALSE(IsActive(f.commands, "y.service"));
  EXPECT_EQ(Systemctl(f.commands, "start", "y.service")->Err, "exit status 5");

  f.systemd.FailAction("start", "x.service");
  f.systemd.FailAction("daemon-reload");
  EXPECT_EQ(Systemctl(f.commands, "start", "x.service")->Err, "exit status 1");
  EXPECT_EQ(f.systemd.ActiveState("x.service"), "inactive");
  EXPECT_TRUE(Systemctl(f.commands, "daemon-reload"));
  EXPECT_FALSE(Systemctl(f.commands, "restart", "x.service"));  // only the chosen verb fails
  EXPECT_TRUE(Systemctl(f.commands, "frobnicate", "x.service"));
}

TEST(FakeSystemd, ReloadNeedsExecReloadAndARunningUnit) {
  TFixture f;
  f.systemd.Reloadable("x.service");
  EXPECT_TRUE(CanReload(f.commands, "x.service"));
  EXPECT_TRUE(Systemctl(f.commands, "reload", "x.service"));  // not running
  Systemctl(f.commands, "start", "x.service");
  EXPECT_FALSE(Systemctl(f.commands, "reload", "x.service"));
  f.systemd.Add("z.service", true, true);
  EXPECT_FALSE(CanReload(f.commands, "z.service"));
  EXPECT_TRUE(Systemctl(f.commands, "reload", "z.service"));
}

TEST(FakeSystemd, ABrokenUnitStartsAndThenFailsOrKeepsRestarting) {
  const TUnitTiming timing = TFakeSystemd::QuickTiming();
  for (const auto how : {TFakeSystemd::Breakage::Fails, TFakeSystemd::Breakage::Restarts}) {
    TFixture f;
    bool broken = true;
    f.systemd.Break("x.service", how, [&] { return broken; });
    // The action itself succeeds, as systemctl start of a simple service does.
    EXPECT_FALSE(Systemctl(f.commands, "start", "x.service"));
    const Error err = WaitActive(f.commands, "x.service", timing);
    ASSERT_TRUE(err);
    if (how == TFakeSystemd::Breakage::Fails) {
      EXPECT_EQ(*err, "ActiveState=failed SubState=failed Result=exit-code");
      EXPECT_EQ(f.systemd.ActiveState("x.service"), "failed");
      EXPECT_FALSE(IsActive(f.commands, "x.service"));
    } else {
      EXPECT_EQ(*err, "ActiveState=active SubState=running Result=success (restarting)");
    }
    // Mended (the condition no longer holds), the unit comes up at its next restart.
    broken = false;
    EXPECT_FALSE(Systemctl(f.commands, "restart", "x.service"));
    EXPECT_EQ(WaitActive(f.commands, "x.service", timing), std::nullopt);
  }
}

TEST(FakeSystemd, JournalLinesPerUnit) {
  TFixture f;
  f.systemd.Journal("x.service", {"line 1", "line 2"});
  EXPECT_EQ(f.commands.Query("journalctl -u x.service --since @1 --no-pager").first, "line 1\nline 2");
  EXPECT_EQ(f.commands.Query("journalctl -u y.service --since @1 --no-pager").first, "");
}

}  // namespace
}  // namespace platform
