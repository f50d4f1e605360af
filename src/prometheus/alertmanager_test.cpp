#include "src/prometheus/alertmanager.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "testing/fake_host.h"
#include "testing/results.h"

namespace prometheus {
namespace {

using platform::Ok;
using platform::TCommand;
using platform::TOutcome;

// Debian's package starts Alertmanager at installation; on a host without a private address it
// fails and systemd starts it again until it gives up. The run may come at any point of that:
// wherever systemd has counted starts, they are reset first, or the run's own restart would be
// refused as too frequent.
TEST(SetUpAlertmanager, AUnitThatFailsOrIsStartedAgainHasItsStartsResetFirst) {
  struct Case {
    const char* name;
    const char* state;  // what systemctl show says before the run brings it up
    bool reset;
  };
  const Case cases[] = {
      {"given up", "ActiveState=failed\nSubState=failed\nNRestarts=4\n", true},
      {"between two tries", "ActiveState=activating\nSubState=auto-restart\nNRestarts=0\n", true},
      {"in a later try", "ActiveState=active\nSubState=running\nNRestarts=2\n", true},
      {"running well", "ActiveState=active\nSubState=running\nNRestarts=0\n", false},
      {"stopped", "ActiveState=inactive\nSubState=dead\nNRestarts=0\n", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    platform::TFakeHost h;
    h.disk.Put("/lib/systemd/system/prometheus-alertmanager.service", "[Service]\n");
    h.disk.Put("/etc/default/prometheus-alertmanager", "ARGS=\"\"\n");
    h.disk.Put("/etc/prometheus/alertmanager.yml", "route:\n  receiver: admin\nreceivers:\n  - name: admin\n");
    h.systemd.Add(kAlertmanagerUnit, false, false);
    const std::string state = c.state;
    h.commands.On("systemctl show -p ActiveState,SubState,NRestarts prometheus-alertmanager",
                  [state](const TCommand&) { return TOutcome{state}; });
    std::string verb;
    ASSERT_TRUE(Ok(SetUpAlertmanager(h.host, verb)));
    const auto& actions = h.commands.Actions();
    const auto reset = std::find(actions.begin(), actions.end(), "systemctl reset-failed prometheus-alertmanager");
    EXPECT_EQ(reset != actions.end(), c.reset);
    // The gossip is off in the defaults, so the unit is restarted on them, after any reset.
    const auto restart = std::find(actions.begin(), actions.end(), "systemctl " + verb + " prometheus-alertmanager");
    ASSERT_NE(restart, actions.end());
    if (c.reset) {
      EXPECT_LT(reset, restart);
    }
  }
}

}  // namespace
}  // namespace prometheus
