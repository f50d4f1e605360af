#include "src/prometheus/alertmanager_receivers.h"

#include <gtest/gtest.h>
#include <yaml-cpp/yaml.h>

namespace prometheus {
namespace {

std::string Same(const std::string& id) { return id; }

TNotifySettings EveryKind() {
  TNotifySettings s;
  s.Mail = {"root@localhost", "o'brien@example.org"};
  s.Webhooks = {"http://127.0.0.1:8080/hook?a=1&b=2"};
  s.TelegramChats = {-1001234567890, 42};
  s.Server = {"mail.example.org", 587, "alerts@example.org", false};
  s.Password = "pw-secret";
  s.TelegramToken = "123456:AAE-x_y";
  s.TelegramApi = "http://127.0.0.1:8081/";
  return s;
}

const TReceiverContext kContext{"testhost", "/etc/prometheus/tavi-monitoring-smtp-password", "", "", Same};

YAML::Node Load(const std::vector<std::string>& items) {
  std::string text;
  for (const std::string& item : items) text += item + "\n";
  return YAML::Load(text);
}

TEST(ReceiverItems, OneIntegrationPerDestinationWithItsServerLoginAndTexts) {
  const YAML::Node receivers = Load(ReceiverItems(EveryKind(), kContext));
  ASSERT_EQ(receivers.size(), 2u);
  const YAML::Node tool = receivers[0];
  EXPECT_EQ(tool["name"].as<std::string>(), "tavi-monitoring");
  ASSERT_EQ(tool["email_configs"].size(), 2u);
  const YAML::Node mail = tool["email_configs"][1];
  EXPECT_EQ(mail["to"].as<std::string>(), "o'brien@example.org");
  EXPECT_EQ(mail["from"].as<std::string>(), "alertmanager@testhost");
  EXPECT_EQ(mail["smarthost"].as<std::string>(), "mail.example.org:587");
  EXPECT_EQ(mail["hello"].as<std::string>(), "testhost");
  EXPECT_TRUE(mail["require_tls"].as<bool>());  // not on loopback: STARTTLS or nothing
  EXPECT_EQ(mail["auth_username"].as<std::string>(), "alerts@example.org");
  EXPECT_EQ(mail["auth_password_file"].as<std::string>(), "/etc/prometheus/tavi-monitoring-smtp-password");
  EXPECT_EQ(mail["html"].as<std::string>(), "");
  EXPECT_NE(mail["headers"]["Subject"].as<std::string>().find("{{ .CommonLabels.alertname }}"), std::string::npos);
  EXPECT_EQ(tool["webhook_configs"][0]["url"].as<std::string>(), "http://127.0.0.1:8080/hook?a=1&b=2");
  EXPECT_TRUE(tool["webhook_configs"][0]["send_resolved"].as<bool>());
  ASSERT_EQ(tool["telegram_configs"].size(), 2u);
  const YAML::Node telegram = tool["telegram_configs"][0];
  EXPECT_EQ(telegram["chat_id"].Tag(), "?");  // a plain number: Alertmanager refuses a string
  EXPECT_EQ(telegram["chat_id"].as<int64_t>(), -1001234567890);
  EXPECT_EQ(telegram["bot_token"].as<std::string>(), "123456:AAE-x_y");
  EXPECT_EQ(telegram["api_url"].as<std::string>(), "http://127.0.0.1:8081/");
  EXPECT_EQ(telegram["parse_mode"].as<std::string>(), "HTML");
  // The watchdog's receiver has no integration without -notify-heartbeat.
  EXPECT_EQ(receivers[1]["name"].as<std::string>(), "tavi-monitoring-heartbeat");
  EXPECT_EQ(receivers[1].size(), 1u);
  // The password stays in its file.
  for (const std::string& item : ReceiverItems(EveryKind(), kContext)) EXPECT_EQ(item.find("pw-secret"), std::string::npos);
}

TEST(ReceiverItems, AServerOnLoopbackIsSpokenToWithoutTlsAndWithoutLoginNoPasswordFileIsNamed) {
  TNotifySettings s;
  s.Mail = {"root@localhost"};
  s.From = "monitoring@example.org";
  s.Heartbeat = "https://hc.example.org/ping/x";
  const YAML::Node receivers = Load(ReceiverItems(s, kContext));
  const YAML::Node mail = receivers[0]["email_configs"][0];
  EXPECT_FALSE(mail["require_tls"].as<bool>());
  EXPECT_EQ(mail["smarthost"].as<std::string>(), "localhost:25");
  EXPECT_EQ(mail["from"].as<std::string>(), "monitoring@example.org");
  EXPECT_FALSE(mail["auth_username"]);
  EXPECT_FALSE(mail["auth_password_file"]);
  EXPECT_FALSE(receivers[0]["webhook_configs"]);
  const YAML::Node beat = receivers[1]["webhook_configs"][0];
  EXPECT_EQ(beat["url"].as<std::string>(), "https://hc.example.org/ping/x");
  EXPECT_FALSE(beat["send_resolved"].as<bool>());  // the watchdog never resolves but by dying
}

TEST(RouteItems, TheWatchdogAndTheTestStopAtTheToolsReceiversAndEveryOtherAlertOfTheToolsGoesOn) {
  const YAML::Node routes = Load(RouteItems());
  ASSERT_EQ(routes.size(), 3u);
  struct TWant {
    std::vector<std::string> matchers;
    std::string receiver, groupBy, groupInterval, repeat;
    bool goOn;
  };
  const TWant want[] = {
      {{"alertname=\"Watchdog\"", "origin=\"tavi-monitoring\""}, "tavi-monitoring-heartbeat", "alertname", "1m", "1m", false},
      {{"alertname=\"TaviMonitoringTest\"", "origin=\"tavi-monitoring\""}, "tavi-monitoring", "tavi_test_run", "10s", "4h",
       false},
      {{"origin=\"tavi-monitoring\""}, "tavi-monitoring", "alertname", "5m", "4h", true},
  };
  for (size_t i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(routes[i]["matchers"].as<std::vector<std::string>>(), want[i].matchers);
    EXPECT_EQ(routes[i]["receiver"].as<std::string>(), want[i].receiver);
    EXPECT_EQ(routes[i]["group_by"][0].as<std::string>(), want[i].groupBy);
    EXPECT_EQ(routes[i]["group_interval"].as<std::string>(), want[i].groupInterval);
    EXPECT_EQ(routes[i]["repeat_interval"].as<std::string>(), want[i].repeat);
    EXPECT_EQ(routes[i]["continue"] && routes[i]["continue"].as<bool>(), want[i].goOn);
  }
  EXPECT_EQ(routes[1]["group_wait"].as<std::string>(), "0s");  // a test is sent at once
}

TEST(OwnConfigText, OneRouteToTheToolsReceiverAndCriticalInhibitingWarningsOnTheSameInstance) {
  const std::string text = OwnConfigText(EveryKind(), kContext, "/var/backups/tavi-monitoring/x");
  EXPECT_TRUE(IsOwnConfig(text));
  EXPECT_FALSE(IsOwnConfig("route:\n" + text));
  EXPECT_NE(text.find("/var/backups/tavi-monitoring/x"), std::string::npos);
  const YAML::Node root = YAML::Load(text);
  EXPECT_EQ(root["route"]["receiver"].as<std::string>(), "tavi-monitoring");
  EXPECT_EQ(root["route"]["group_by"].as<std::vector<std::string>>(), (std::vector<std::string>{"alertname", "instance"}));
  EXPECT_EQ(root["route"]["group_wait"].as<std::string>(), "30s");
  EXPECT_EQ(root["route"]["group_interval"].as<std::string>(), "5m");
  EXPECT_EQ(root["route"]["repeat_interval"].as<std::string>(), "4h");
  EXPECT_EQ(root["route"]["routes"].size(), 3u);
  const YAML::Node inhibit = root["inhibit_rules"][0];
  EXPECT_EQ(inhibit["source_matchers"][0].as<std::string>(), "severity=\"critical\"");
  EXPECT_EQ(inhibit["target_matchers"][0].as<std::string>(), "severity=\"warning\"");
  EXPECT_EQ(inhibit["equal"].as<std::vector<std::string>>(), std::vector<std::string>{"instance"});
  EXPECT_EQ(root["receivers"].size(), 2u);
}

TEST(OwnerNote, TheOwnerAndModeBeforeComeBackFromTheText) {
  TReceiverContext context = kContext;
  context.OwnerNote = OwnerNote(0, 0, 0644);
  std::string text;
  for (const std::string& item : ReceiverItems(EveryKind(), context)) text += item + "\n";
  const auto owner = ReadOwnerNote("receivers:\n" + text);
  ASSERT_TRUE(owner);
  EXPECT_EQ(owner->Uid, 0u);
  EXPECT_EQ(owner->Gid, 0u);
  EXPECT_EQ(owner->Mode, 0644u);
  EXPECT_EQ(ReadOwnerNote(OwnerNote(1000, 107, 0600))->Gid, 107u);
  EXPECT_FALSE(ReadOwnerNote("receivers: []\n"));
  EXPECT_TRUE(YAML::Load("receivers:\n" + text).IsMap());  // a comment, which YAML passes over
}

}  // namespace
}  // namespace prometheus
