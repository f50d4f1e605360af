#include "src/prometheus/notify_verdict.h"

#include <gtest/gtest.h>

namespace prometheus {
namespace {

const char kMetrics[] = R"(# HELP alertmanager_notifications_total The total number of attempted notifications.
# TYPE alertmanager_notifications_total counter
alertmanager_notifications_total{integration="email"} 1
alertmanager_notifications_total{integration="telegram"} 2
alertmanager_notifications_total{integration="webhook"} 3
alertmanager_notifications_failed_total{integration="email"} 0
alertmanager_notifications_failed_total{integration="telegram"} 1
alertmanager_notifications_failed_total{integration="webhook"} 1
alertmanager_notification_requests_total{integration="email"} 1
alertmanager_notification_requests_total{integration="webhook"} 9
alertmanager_notification_requests_failed_total{integration="webhook"} 8
alertmanager_notification_latency_seconds_bucket{integration="email",le="1"} 1
alertmanager_notification_latency_seconds_count{integration="email"} 1
alertmanager_config_hash 7.2857589810862e+13
alertmanager_config_last_reload_successful 1
)";

// The configuration whose hash the page above shows.
const char kMixed[] = R"(route:
  receiver: tavi-monitoring
  group_wait: 0s
  group_interval: 10s
receivers:
- name: tavi-monitoring
  webhook_configs:
  - url: 'http://127.0.0.1:8080/hook'
  - url: 'http://127.0.0.1:8099/refused'
  email_configs:
  - to: root@localhost
    from: alertmanager@testhost
    smarthost: 127.0.0.1:2525
    require_tls: false
  telegram_configs:
  - bot_token: 'bad'
    chat_id: 5
    api_url: http://127.0.0.1:8081
)";

TEST(AlertmanagerCounters, ByKindWithTheConfigurationItLoaded) {
  const TCounters counters = ReadCounters(kMetrics);
  EXPECT_EQ(counters.at("webhook").Notifications, 3);
  EXPECT_EQ(counters.at("webhook").NotificationsFailed, 1);
  EXPECT_EQ(counters.at("webhook").Requests, 9);
  EXPECT_EQ(counters.at("webhook").RequestsFailed, 8);
  EXPECT_EQ(counters.at("email").Ended, 1);
  const TCounters change = Since({{"webhook", {1, 0, 2, 1, 2}}}, counters);
  EXPECT_EQ(change.at("webhook").Requests, 7);
  EXPECT_EQ(change.at("telegram").Notifications, 2);  // a kind not seen before counts from 0
  const TConfigLoad load = ReadConfigLoad(kMetrics);
  EXPECT_EQ(load.Successful, true);
  EXPECT_EQ(load.Hash, ConfigHash(kMixed));
  EXPECT_EQ(ConfigHash(kMixed), 7.2857589810862e+13);
  EXPECT_NE(ConfigHash(std::string(kMixed) + "# a comment\n"), ConfigHash(kMixed));
  EXPECT_FALSE(ReadConfigLoad("up 1\n").Successful);
}

TIntegration Of(const char* kind, size_t index) { return {"tavi-monitoring", kind, index, "", false}; }

TFailure Failure(const char* integration, const char* error, const char* receiver = "tavi-monitoring") {
  return {receiver, integration, error, 0, false};
}

struct TVerdictCase {
  const char* name;
  std::vector<TIntegration> integrations;
  TObservation seen;
  std::vector<TDelivery> want;
  std::vector<std::string> reasons = {};
};

TEST(Verdicts, FromTheCountersOfAKindAndTheLinesThatNameAnIntegration) {
  using enum TDelivery;
  const TVerdictCase cases[] = {
      {"nothing attempted yet", {Of("email", 0)}, {{}, {}, true, 0.3}, {Pending}},
      {"a try still under way", {Of("email", 0)}, {{{"email", {1, 0, 1, 0, 0}}}, {}, true, 0.3}, {Pending}},
      {"every try ended well", {Of("email", 0), Of("webhook", 0)},
       {{{"email", {1, 0, 1, 0, 1}}, {"webhook", {1, 0, 1, 0, 1}}}, {}, true, 0.3}, {Delivered, Delivered}},
      {"a failed try, its line not read yet", {Of("webhook", 0)}, {{{"webhook", {1, 0, 1, 1, 1}}}, {}, true, 0.3},
       {Pending}},
      {"a failed try named by its line", {Of("webhook", 0)},
       {{{"webhook", {1, 0, 1, 1, 1}}}, {Failure("webhook[0]", "unexpected status code 500")}, true, 0.4}, {Failed},
       {"unexpected status code 500"}},
      // Two webhooks: the counters cannot tell them apart, the lines can.
      {"one of two webhooks failing", {Of("webhook", 0), Of("webhook", 1)},
       {{{"webhook", {2, 0, 3, 2, 3}}}, {Failure("webhook[1]", "connection refused")}, true, 2}, {Pending, Failed}},
      {"one of two webhooks failing, the group interval passed", {Of("webhook", 0), Of("webhook", 1)},
       {{{"webhook", {2, 0, 8, 7, 8}}}, {Failure("webhook[1]", "connection refused")}, true, 11.5}, {Delivered, Failed}},
      // Another receiver's failure of the same kind is not the tool's.
      {"a failure of the administrator's receiver", {Of("email", 0)},
       {{{"email", {2, 0, 2, 1, 2}}}, {Failure("email[0]", "refused", "team-X-mails")}, true, 11.5}, {Delivered}},
      {"a failure counted with the journal unreadable", {Of("email", 0), Of("webhook", 0)},
       {{{"email", {1, 0, 1, 1, 1}}, {"webhook", {1, 0, 1, 0, 1}}}, {}, false, 0.5}, {Failed, Delivered}},
      {"a failure that cannot be retried", {Of("email", 0)},
       {{{"email", {1, 1, 1, 1, 1}}}, {Failure("email[0]", "parse 'to' addresses: mail: no angle-addr")}, true, 0.3},
       {Failed}, {"parse 'to' addresses: mail: no angle-addr"}},
      {"the token in the reason masked", {Of("telegram", 0)},
       {{{"telegram", {1, 0, 1, 1, 1}}},
        {Failure("telegram[0]", "telebot: Post \"http://127.0.0.1:8099/bot1:abc/sendMessage\": refused")}, true, 0.3},
       {Failed}, {"telebot: Post \"http://127.0.0.1:8099/bot<secret>/sendMessage\": refused"}},
  };
  for (const TVerdictCase& c : cases) {
    SCOPED_TRACE(c.name);
    const auto verdicts = Verdicts(c.integrations, c.seen, {"1:abc"});
    ASSERT_EQ(verdicts.size(), c.want.size());
    for (size_t i = 0; i < verdicts.size(); ++i) {
      EXPECT_EQ(verdicts[i].State, c.want[i]) << verdicts[i].Integration.Name();
      if (i < c.reasons.size()) EXPECT_EQ(verdicts[i].Reason, c.reasons[i]);
    }
    EXPECT_EQ(AllIn(verdicts), std::find(c.want.begin(), c.want.end(), Pending) == c.want.end());
  }
}

}  // namespace
}  // namespace prometheus
