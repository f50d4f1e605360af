#include "src/prometheus/notifications_check.h"

#include <gtest/gtest.h>

#include "testing/fixture_text.h"


namespace prometheus {
namespace {

using status::CheckState;

std::string PackageExample() { return ::testing::FixtureText("alertmanager.yml.debian"); }

// The tool's file after -c p -notify: its alerts to its receiver, the watchdog to a receiver of its own.
const char kTool[] = R"(route:
  receiver: tavi-monitoring
  routes:
    - matchers: ['alertname="Watchdog"', 'origin="tavi-monitoring"']
      receiver: tavi-monitoring-heartbeat
receivers:
  - name: tavi-monitoring
    email_configs:
      - to: root@localhost
    telegram_configs:
      - bot_token: "123:abc"
        chat_id: 5
  - name: tavi-monitoring-heartbeat
)";

constexpr double kNow = 1797555401;  // 2026-12-18T00:56:41Z

std::string Line(const char* ts, const char* integration, const char* err, const char* receiver = "tavi-monitoring") {
  return std::string("ts=") + ts + " caller=notify.go:732 level=warn component=dispatcher receiver=" + receiver +
         " integration=" + integration + " msg=\"Notify attempt failed, will retry later\" attempts=1 err=\"" + err +
         "\"\n";
}

struct TCase {
  const char* name;
  TNotificationFacts facts;
  CheckState state;
  std::string text;
};

TEST(NotificationsCheck, WhomTheAlertsReachAndWhetherTheyArrived) {
  const std::string refused = "establish connection to server: dial tcp 127.0.0.1:25: connect: connection refused";
  const TCase cases[] = {
      {"the package's example, nothing sent yet", {PackageExample(), "/etc/prometheus/alertmanager.yml", "", "", ""},
       CheckState::Warn, "the tool's alerts reach only the example's placeholder addresses"},
      {"the package's example, its mails failing",
       {PackageExample(), "", "", "", Line("2026-12-18T00:30:00Z", "email[0]", refused.c_str(), "team-X-mails")},
       CheckState::Fail, "1 integrations failed in the last hour"},
      {"the tool's receivers working", {kTool, "", "", "", ""}, CheckState::Ok,
       "the tool's alerts reach 2 integrations"},
      {"a failure of over an hour ago", {kTool, "", "", "", Line("2026-12-17T23:50:00Z", "email[0]", refused.c_str())},
       CheckState::Ok, "the tool's alerts reach 2 integrations"},
      {"a failure of another receiver's", {kTool, "", "", "", Line("2026-12-18T00:50:00Z", "email[0]", refused.c_str(), "ops")},
       CheckState::Ok, "the tool's alerts reach 2 integrations"},
      {"a receiver without integrations",
       {"route:\n  receiver: tavi-monitoring\nreceivers:\n  - name: tavi-monitoring\n", "", "", "", ""},
       CheckState::Warn, "the tool's alerts reach no one"},
      {"failures counted, the journal unreadable",
       {kTool, "", "", "alertmanager_notifications_failed_total{integration=\"telegram\"} 3\n", std::nullopt},
       CheckState::Warn, "Alertmanager counted 3 failed notifications since it started"},
      {"the configuration unreadable",
       {std::nullopt, "/etc/prometheus/alertmanager.yml", "open /etc/prometheus/alertmanager.yml: Permission denied",
        "", ""},
       CheckState::Fail, "Alertmanager's configuration cannot be read: open /etc/prometheus/alertmanager.yml"},
      {"the configuration no YAML", {"route: [\n", "", "", "", ""}, CheckState::Fail,
       "Alertmanager's configuration cannot be read: not YAML"},
  };
  for (TCase c : cases) {
    SCOPED_TRACE(c.name);
    c.facts.Now = kNow;
    const status::TCheck check = NotificationsCheck(c.facts);
    EXPECT_EQ(check.Id, "notifications");
    EXPECT_EQ(check.State, c.state);
    EXPECT_TRUE(check.Text.starts_with(c.text)) << check.Text;
  }
}

TEST(NotificationsCheck, AFailingIntegrationIsNamedWithItsLastErrorAndTheTokenMasked) {
  const std::string journal =
      Line("2026-12-18T00:40:00Z", "telegram[0]", "telegram: Unauthorized (401)") +
      Line("2026-12-18T00:50:00Z", "telegram[0]",
           "telebot: Post \\\"http://127.0.0.1:8099/bot123:abc/sendMessage\\\": connect: connection refused");
  const status::TCheck check = NotificationsCheck({kTool, "/etc/prometheus/alertmanager.yml", "", "", journal, kNow});
  EXPECT_EQ(check.State, CheckState::Fail);
  ASSERT_EQ(check.Details["failing"].size(), 1u);
  const auto& failing = check.Details["failing"][0];
  EXPECT_EQ(failing["receiver"], "tavi-monitoring");
  EXPECT_EQ(failing["integration"], "telegram[0]");
  EXPECT_EQ(failing["at"], "2026-12-18T00:50:00Z");
  EXPECT_EQ(failing["last_error"],
            "telebot: Post \"http://127.0.0.1:8099/bot<secret>/sendMessage\": connect: connection refused");
  EXPECT_EQ(check.Details.dump().find("123:abc"), std::string::npos);
  const std::vector<std::string> lines = {
      "tavi-monitoring/email[0] (root@localhost)",
      "tavi-monitoring/telegram[0] (5): failed at 2026-12-18T00:50:00Z: telebot: Post "
      "\"http://127.0.0.1:8099/bot<secret>/sendMessage\": connect: connection refused"};
  EXPECT_EQ(check.Lines, lines);
  EXPECT_EQ(check.Details["config"], "/etc/prometheus/alertmanager.yml");
  const auto& receivers = check.Details["receivers"];
  ASSERT_EQ(receivers.size(), 2u);  // the tool's, then the watchdog's
  EXPECT_EQ(receivers[1]["name"], "tavi-monitoring-heartbeat");
  EXPECT_TRUE(receivers[1]["integrations"].empty());
  EXPECT_EQ(receivers[0]["integrations"][1],
            (nlohmann::json{{"integration", "telegram[0]"}, {"kind", "telegram"}, {"destination", "5"}, {"example", false}}));
}

}  // namespace
}  // namespace prometheus
