#include "src/prometheus/alertmanager_routing.h"

#include <gtest/gtest.h>

#include "testing/fixture_text.h"


namespace prometheus {
namespace {

using Strings = std::vector<std::string>;

YAML::Node PackageExample() { return YAML::Load(::testing::FixtureText("alertmanager.yml.debian")); }

TEST(MatchersHold, EachOperatorQuotedOrNotAndListsInBraces) {
  const TLabels labels = {{"alertname", "NodeDown"}, {"severity", "critical"}, {"origin", "tavi-monitoring"}};
  const std::pair<const char*, bool> cases[] = {
      {"origin=\"tavi-monitoring\"", true},
      {"origin = tavi-monitoring", true},
      {"origin!=\"tavi-monitoring\"", false},
      {"severity=~\"warning|critical\"", true},
      {"severity=~crit", false},  // anchored, as Alertmanager anchors
      {"severity!~\"warn.*\"", true},
      {"instance=\"\"", true},  // a label the alert lacks is empty
      {"{alertname=\"NodeDown\", severity=\"critical\"}", true},
      {"alertname=\"NodeDown\",severity=\"warning\"", false},
      {"alertname=\"Node,Down\"", false},
      {"alertname=~\"(\"", false},
      {"not a matcher", false},
  };
  for (const auto& [matcher, holds] : cases) EXPECT_EQ(MatchersHold(matcher, labels), holds) << matcher;
}

TEST(ReceiversFor, RoutesAreWalkedAsAlertmanagerWalksThem) {
  const YAML::Node root = YAML::Load(R"(
route:
  receiver: default
  routes:
    - matchers: ['alertname="Watchdog"']
      receiver: heartbeat
    - matchers: ['origin="tavi-monitoring"']
      receiver: tool
      continue: true
      routes:
        - match: {severity: critical}
          receiver: pager
    - match_re: {severity: "warning|critical"}
    - receiver: everything
)");
  const std::pair<TLabels, Strings> cases[] = {
      {{{"alertname", "Watchdog"}, {"origin", "tavi-monitoring"}}, {"heartbeat"}},
      {{{"alertname", "NodeDown"}, {"severity", "critical"}, {"origin", "tavi-monitoring"}}, {"pager", "default"}},
      {{{"alertname", "NodeLoad"}, {"severity", "info"}, {"origin", "tavi-monitoring"}}, {"tool", "everything"}},
      {{{"alertname", "Other"}, {"severity", "warning"}}, {"default"}},  // the receiver inherited
      {{{"alertname", "Other"}}, {"everything"}},
  };
  for (const auto& [labels, want] : cases) EXPECT_EQ(ReceiversFor(root, labels), want) << labels.at("alertname");
  EXPECT_TRUE(ReceiversFor(YAML::Load("receivers: []"), {}).empty());
}

TEST(IntegrationsOf, NamedAsTheLogNamesThemAndTheExamplesPlaceholdersKnown) {
  const YAML::Node root = PackageExample();
  EXPECT_EQ(ReceiversFor(root, {{"alertname", "NodeDown"}, {"severity", "critical"}}), Strings{"team-X-mails"});
  const auto pager = IntegrationsOf(root, "team-X-pager");
  ASSERT_EQ(pager.size(), 2u);
  EXPECT_EQ(pager[0].Name(), "email[0]");
  EXPECT_EQ(pager[0].Destination, "team-X+alerts-critical@example.org");
  EXPECT_EQ(pager[1].Name(), "pagerduty[0]");
  for (const TIntegration& i : pager) EXPECT_TRUE(i.Example) << i.Name();

  const YAML::Node mine = YAML::Load(R"(
receivers:
  - name: tool
    webhook_configs:
      - url: http://127.0.0.1:8080/a
      - url: https://hooks.example.org/x
    email_configs:
      - to: root@localhost
      - to: me@mail.example.com
      - to: ops@exampleco.org
    telegram_configs:
      - bot_token: "1:abc"
        chat_id: -100
)");
  const auto tool = IntegrationsOf(mine, "tool");
  ASSERT_EQ(tool.size(), 6u);
  const Strings names = {"webhook[0]", "webhook[1]", "email[0]", "email[1]", "email[2]", "telegram[0]"};
  const bool examples[] = {false, true, false, true, false, false};
  for (size_t i = 0; i < tool.size(); ++i) {
    EXPECT_EQ(tool[i].Name(), names[i]);
    EXPECT_EQ(tool[i].Example, examples[i]) << tool[i].Destination;
  }
  EXPECT_EQ(tool[5].Destination, "-100");
  EXPECT_EQ(LoggedSecrets(mine), Strings{"1:abc"});
  EXPECT_TRUE(IntegrationsOf(mine, "nobody").empty());
}

}  // namespace
}  // namespace prometheus
