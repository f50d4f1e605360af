#include "platform/services.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/recording_commands.h"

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
  const auto enabled = [](TCommands& c) { MakeEnabled(c, "x.timer"); };
  const auto running = [](TCommands& c) { MakeRunning(c, "x.timer"); };
  const auto disabled = [](TCommands& c) { MakeDisabled(c, "x.timer"); };
  const auto stopped = [](TCommands& c) { MakeStopped(c, "x.timer"); };
  const ServiceCase cases[] = {
      {"enabled stays", enabled, true, false, {"systemctl is-enabled x.timer"}, {}},
      {"enable", enabled, false, true,
       {"systemctl is-enabled x.timer", "systemctl enable x.timer"}, {"systemctl enable x.timer"}},
      {"start", running, true, false,
       {"systemctl is-active x.timer", "systemctl start x.timer"}, {"systemctl start x.timer"}},
      {"restart", running, false, true,
       {"systemctl is-active x.timer", "systemctl restart x.timer"}, {"systemctl restart x.timer"}},
      {"disable", disabled, true, false,
       {"systemctl is-enabled x.timer", "systemctl disable x.timer"}, {"systemctl disable x.timer"}},
      {"disabled stays", disabled, false, true, {"systemctl is-enabled x.timer"}, {}},
      {"stop", stopped, false, true,
       {"systemctl is-active x.timer", "systemctl stop x.timer"}, {"systemctl stop x.timer"}},
      {"stopped stays", stopped, true, false, {"systemctl is-active x.timer"}, {}},
      {"daemon-reload names no unit", [](TCommands& c) { Systemctl(c, "daemon-reload"); }, true, true,
       {"systemctl daemon-reload"}, {"systemctl daemon-reload"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TRecordingCommands runner;
    if (!c.enabled) runner.Fail("systemctl is-enabled ");
    if (!c.active) runner.Fail("systemctl is-active ");
    c.call(runner);
    EXPECT_EQ(runner.Commands(), c.commands);
    EXPECT_EQ(runner.Actions(), c.actions);
  }
}

}  // namespace
}  // namespace platform
