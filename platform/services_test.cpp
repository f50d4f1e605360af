#include "platform/services.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "testing/recording_commands.h"
#include "testing/results.h"

namespace platform {
namespace {

using TList = std::vector<std::string>;

struct ServiceCase {
  const char* name;
  std::function<void(TCommands&)> call;
  bool enabled, active;
  TList commands;  // queries and actions, in order
  TList actions;
};

// The state tests are queries, which the check mode runs; only the changes are actions.
TEST(Services, PatternsRunTheirCommands) {
  const auto enabled = [](TCommands& c) { EXPECT_TRUE(Ok(MakeEnabled(c, "x.timer"))); };
  const auto disabled = [](TCommands& c) { EXPECT_TRUE(Ok(MakeDisabled(c, "x.timer"))); };
  const auto stopped = [](TCommands& c) { EXPECT_TRUE(Ok(MakeStopped(c, "x.timer"))); };
  const ServiceCase cases[] = {
      {"enabled stays", enabled, true, false, {"systemctl is-enabled x.timer"}, {}},
      {"enable", enabled, false, true,
       {"systemctl is-enabled x.timer", "systemctl enable x.timer"}, {"systemctl enable x.timer"}},
      {"disable", disabled, true, false,
       {"systemctl is-enabled x.timer", "systemctl disable x.timer"}, {"systemctl disable x.timer"}},
      {"disabled stays", disabled, false, true, {"systemctl is-enabled x.timer"}, {}},
      {"stop", stopped, false, true,
       {"systemctl is-active x.timer", "systemctl stop x.timer"}, {"systemctl stop x.timer"}},
      {"stopped stays", stopped, true, false, {"systemctl is-active x.timer"}, {}},
      {"daemon-reload names no unit", [](TCommands& c) { EXPECT_TRUE(Ok(SystemctlAction(c, "daemon-reload"))); },
       true, true,
       {"systemctl daemon-reload"}, {"systemctl daemon-reload"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TRecordingCommands runner;
    if (!c.enabled) runner.Fail("systemctl is-enabled");
    if (!c.active) runner.Fail("systemctl is-active");
    c.call(runner);
    EXPECT_EQ(runner.Commands(), c.commands);
    EXPECT_EQ(runner.Actions(), c.actions);
  }
}

TEST(Services, AFailedActionNamesItsCommand) {
  TRecordingCommands runner;
  runner.Fail("systemctl is-enabled");
  runner.Fail("systemctl enable");
  const TResult<> result = MakeEnabled(runner, "x.service");
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().Message(), "exec: systemctl enable x.service");
  EXPECT_EQ(result.error().Why, "exit status 1");
  EXPECT_EQ(result.error().Kind, ErrorKind::Command);
  EXPECT_TRUE(Ok(MakeStopped(runner, "x.service")));  // is-active answers yes: stop succeeds
}

// The answers of systemctl show, one per look, the last repeated.
struct WaitCase {
  const char* name;
  TList states;  // "ActiveState SubState NRestarts"
  bool comesUp;
  size_t looks;  // how many times the state was read
};

TEST(Services, WaitActiveNeedsAUnitThatStaysUp) {
  const TUnitTiming timing{std::chrono::milliseconds(1000), std::chrono::milliseconds(300),
                           std::chrono::milliseconds(100)};
  const WaitCase cases[] = {
      {"up at once and staying", {"active running 0"}, true, 4},
      {"activating first", {"activating start 0", "activating start 0", "active running 0"}, true, 6},
      {"failed at once", {"failed failed 0"}, false, 1},
      {"dies while settling", {"active running 0", "active running 0", "inactive dead 0"}, false, 3},
      {"restarted by systemd", {"active running 2", "active running 3"}, false, 2},
      {"waiting to be restarted", {"activating auto-restart 0"}, false, 1},
      {"never settles", {"activating start 0"}, false, 11},
      {"a reload in progress", {"reloading reload 0", "active running 0"}, true, 5},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TRecordingCommands runner;
    size_t look = 0;
    runner.On("systemctl show -p ActiveState,SubState,Result,NRestarts x.service", [&](const TCommand&) {
      const std::string& state = c.states[std::min(look++, c.states.size() - 1)];
      const auto a = state.find(' '), b = state.rfind(' ');
      return TOutcome{"ActiveState=" + state.substr(0, a) + "\nSubState=" + state.substr(a + 1, b - a - 1) +
                      "\nResult=success\nNRestarts=" + state.substr(b + 1)};
    });
    const TResult<> up = WaitActive(runner, "x.service", timing);
    EXPECT_EQ(up.has_value(), c.comesUp) << FailureText(up);
    EXPECT_EQ(look, c.looks);
  }
}

TEST(Services, WaitActiveWithoutSettlingTakesTheFirstActiveLook) {
  TRecordingCommands runner;
  size_t looks = 0;
  runner.On("systemctl show -p ActiveState,SubState,Result,NRestarts x.service", [&](const TCommand&) {
    return TOutcome{++looks == 1 ? "ActiveState=activating\nSubState=start\nNRestarts=0"
                                 : "ActiveState=active\nSubState=running\nNRestarts=0"};
  });
  const TUnitTiming timing{std::chrono::milliseconds(1000), std::chrono::milliseconds(0), std::chrono::milliseconds(100)};
  EXPECT_TRUE(Ok(WaitActive(runner, "x.service", timing)));
  EXPECT_EQ(looks, 2u);
}

TEST(Services, NoWaitWhereActionsAreOnlyRecorded) {
  class TRecordOnly : public TRecordingCommands {
    bool Acts() const override { return false; }
  } runner;
  EXPECT_TRUE(Ok(WaitActive(runner, "x.service", TUnitTiming{})));
  EXPECT_TRUE(runner.Commands().empty());
}

TEST(Services, CommandsAreArgumentVectors) {
  EXPECT_EQ(Systemctl("restart", "timer@getmetrics.timer").Argv,
            (TList{"systemctl", "restart", "timer@getmetrics.timer"}));
  EXPECT_EQ(Systemctl("daemon-reload").Argv, (TList{"systemctl", "daemon-reload"}));
  EXPECT_EQ(JournalSince("prometheus", 1700000000).Argv,
            (TList{"journalctl", "-u", "prometheus", "--since", "@1700000000", "--no-pager", "--quiet", "--output",
                   "short"}));
}

TEST(Services, ShowAndCanReload) {
  TRecordingCommands runner;
  runner.On("systemctl show -p CanReload prometheus", [](const TCommand&) { return TOutcome{"CanReload=yes"}; });
  EXPECT_TRUE(CanReload(runner, "prometheus"));
  EXPECT_FALSE(CanReload(runner, "grafana.service"));
}

}  // namespace
}  // namespace platform
