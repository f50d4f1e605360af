#include "src/prometheus/test_notification.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "src/exit_codes.h"
#include "src/prometheus/alertmanager_receivers.h"
#include "src/prometheus/alertmanager_site.h"
#include "src/prometheus/notify_verdict.h"
#include "testing/fake_http.h"
#include "testing/memory_disk.h"
#include "testing/recording_commands.h"
#include "testing/results.h"

namespace prometheus {
namespace {

using platform::FailureText;
using platform::Ok;

constexpr double kStart = 1797555401;  // 2026-12-18T00:56:41Z

std::string Metrics(double emailAttempts, double emailFailed, double hookAttempts, double hookFailed) {
  auto kind = [](const char* k, double attempts, double failed) {
    const std::string label = std::string("{integration=\"") + k + "\"} ";
    return "alertmanager_notifications_total" + label + std::to_string(attempts) + "\n" +
           "alertmanager_notification_requests_total" + label + std::to_string(attempts + failed) + "\n" +
           "alertmanager_notification_requests_failed_total" + label + std::to_string(failed) + "\n" +
           "alertmanager_notification_latency_seconds_count" + label + std::to_string(attempts + failed) + "\n";
  };
  return kind("email", emailAttempts, emailFailed) + kind("webhook", hookAttempts, hookFailed);
}

// Debian's Alertmanager with the tool's receiver: one e-mail and two webhooks.
struct TAlertmanager {
  platform::TMemoryDisk disk;
  platform::TRecordingCommands commands;
  platform::TFakeHttp http;
  double now = kStart;
  int looks = 0;
  std::string metricsAfter = Metrics(1, 0, 2, 0);
  std::string journal;
  TNotifyTestHost host{disk, commands, http, [this] { return now += 0.5; }};

  TAlertmanager() {
    TNotifySettings s;
    s.Mail = {"root@localhost"};
    s.Webhooks = {"http://127.0.0.1:8080/a", "http://127.0.0.1:8080/b"};
    const TReceiverContext context{"testhost", "", "", "", [](const std::string& id) { return id; }};
    disk.Put(DefaultAlertmanagerSite().ConfigFile, OwnConfigText(s, context, "/var/backups/x"));
    const std::string url = DefaultAlertmanagerSite().Url;
    http.On(url + "/metrics", [this]() -> platform::TResult<platform::THttpResponse> {
      return platform::THttpResponse{200, looks++ == 0 ? Metrics(0, 0, 0, 0) : metricsAfter};
    });
    http.Answer(url + "/api/v2/alerts", "");
    commands.On("journalctl", [this](const platform::TCommand&) { return platform::TOutcome{journal}; });
  }
  TNotifyTestResult Run() { return NotifyTest(host, {"testhost", "n0nce", std::chrono::seconds(60)}); }
};

TEST(NotifyTest, EveryIntegrationDeliveredIsExitZeroWithALineEach) {
  TAlertmanager am;
  const TNotifyTestResult result = am.Run();
  ASSERT_TRUE(Ok(result.Outcome));
  EXPECT_EQ(result.Report,
            "email[0] (root@localhost): delivered\nwebhook[0] (http://127.0.0.1:8080/a): delivered\n"
            "webhook[1] (http://127.0.0.1:8080/b): delivered\n");
  // The test alert: its own nonce, the tool's origin, resolved after five minutes; nothing else posted.
  ASSERT_EQ(am.http.Posted().size(), 1u);
  const auto& posted = am.http.Posted()[0];
  EXPECT_EQ(posted.Url, "http://127.0.0.1:9093/api/v2/alerts");
  EXPECT_EQ(posted.ContentType, "application/json");
  const nlohmann::json alert = nlohmann::json::parse(posted.Body).at(0);
  EXPECT_EQ(alert["labels"], (nlohmann::json{{"alertname", "TaviMonitoringTest"}, {"severity", "info"},
                                             {"origin", "tavi-monitoring"}, {"instance", "testhost"},
                                             {"tavi_test_run", "n0nce"}}));
  EXPECT_EQ(alert["startsAt"], "2026-12-18T00:56:41Z");
  EXPECT_EQ(alert["endsAt"], "2026-12-18T01:01:41Z");
  EXPECT_TRUE(am.commands.Actions().empty());  // it changes nothing
  EXPECT_TRUE(am.disk.Changes().empty());
}

TEST(NotifyTest, AFailingIntegrationIsExit21NamingItWithAlertmanagersWords) {
  TAlertmanager am;
  am.metricsAfter = Metrics(1, 0, 2, 1);
  am.journal = "ts=2026-12-18T00:56:42.100Z caller=notify.go:732 level=warn component=dispatcher "
               "receiver=tavi-monitoring integration=webhook[1] msg=\"Notify attempt failed, will retry later\" "
               "attempts=1 err=\"unexpected status code 500: http://127.0.0.1:8080/b: internal error\"\n";
  const TNotifyTestResult result = am.Run();
  ASSERT_FALSE(result.Outcome);
  EXPECT_EQ(ExitCodeOf(result.Outcome.error().Kind), ExitCode::Command);
  EXPECT_EQ(FailureText(result.Outcome), "notifications not delivered: webhook[1]");
  EXPECT_NE(result.Report.find("webhook[1] (http://127.0.0.1:8080/b): failed: unexpected status code 500: "
                               "http://127.0.0.1:8080/b: internal error\n"),
            std::string::npos)
      << result.Report;
  // The other webhook is told delivered once the test route's group interval has passed.
  EXPECT_NE(result.Report.find("webhook[0] (http://127.0.0.1:8080/a): delivered"), std::string::npos);
  EXPECT_GE(am.now - kStart, kTestGroupInterval);
}

TEST(NotifyTest, NoVerdictWithinTheWaitIsExit21) {
  TAlertmanager am;
  am.metricsAfter = Metrics(0, 0, 0, 0);  // nothing attempted: a route that does not reach the receiver
  const TNotifyTestResult result =
      NotifyTest(am.host, {"testhost", "n0nce", std::chrono::seconds(5)});
  EXPECT_EQ(FailureText(result.Outcome), "notifications not delivered: email[0], webhook[0], webhook[1]");
  EXPECT_NE(result.Report.find("email[0] (root@localhost): no verdict within 5s"), std::string::npos);
  EXPECT_LE(am.now - kStart, 6.5);
}

TEST(NotifyTest, WithoutTheToolsDestinationsOrAnAnsweringAlertmanagerNothingIsPosted) {
  TAlertmanager none;
  none.disk.Put(DefaultAlertmanagerSite().ConfigFile, "route:\n  receiver: admin\nreceivers:\n  - name: admin\n");
  EXPECT_TRUE(FailureText(none.Run().Outcome).starts_with("no destination of the tool's to test: "
                                                          "/etc/prometheus/alertmanager.yml: -c p -notify"))
      << FailureText(none.Run().Outcome);

  TAlertmanager silent;
  silent.http.Fail("http://127.0.0.1:9093/metrics", "Connection refused");
  const auto outcome = silent.Run().Outcome;
  EXPECT_EQ(ExitCodeOf(outcome.error().Kind), ExitCode::Command);
  EXPECT_NE(FailureText(outcome).find("Alertmanager does not answer"), std::string::npos) << FailureText(outcome);

  TAlertmanager refusing;
  refusing.http.Answer("http://127.0.0.1:9093/api/v2/alerts", "{\"code\":400}", 400);
  EXPECT_NE(FailureText(refusing.Run().Outcome).find("Alertmanager refused the test alert"), std::string::npos);
  for (TAlertmanager* am : {&none, &silent}) EXPECT_TRUE(am->http.Posted().empty());
}

}  // namespace
}  // namespace prometheus
