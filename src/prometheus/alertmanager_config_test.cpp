#include "src/prometheus/alertmanager_config.h"

#include <gtest/gtest.h>
#include <yaml-cpp/yaml.h>


#include "src/exit_codes.h"
#include "src/prometheus/alertmanager_receivers.h"
#include "testing/fixture_text.h"
#include "testing/results.h"

namespace prometheus {
namespace {

using platform::FailureText;
using platform::Ok;

std::string PackageExample() { return ::testing::FixtureText("alertmanager.yml.debian"); }

// A small part of the tool's in its real shape: a receiver with an e-mail, the watchdog's, the routes.
TToolPart Part(const std::string& to = "root@localhost") {
  TNotifySettings settings;
  settings.Mail = {to};
  const TReceiverContext context{"testhost", "", "", "", [](const std::string& id) { return id; }};
  return {ReceiverItems(settings, context), RouteItems()};
}

std::vector<std::string> Names(const YAML::Node& list, const char* key) {
  std::vector<std::string> names;
  for (const auto& item : list) names.push_back(item[key] ? item[key].as<std::string>() : "");
  return names;
}

TEST(AlertmanagerConfig, ThePackageExampleIsKnownByItsChecksumOnly) {
  const std::string example = PackageExample();
  ASSERT_FALSE(example.empty());
  EXPECT_TRUE(IsPackageExample(example));
  EXPECT_FALSE(IsPackageExample(example + "\n"));
  EXPECT_FALSE(IsPackageExample(""));
}

// Files of the administrator's: the tool's receivers go last, its routes first, every byte of
// theirs stays, a second run changes nothing, and taking the part out gives the file back.
struct TPlacementCase {
  const char* name;
  std::string before;
  std::vector<std::string> routes;  // the administrator's own child routes, by receiver, after the tool's
  bool exact = true;  // taken out, the file comes back byte for byte
};

TEST(AlertmanagerConfig, TheToolsPartGoesIntoFilesOfTheAdministratorsAndComesOutAgain) {
  std::string example = PackageExample();
  example.replace(example.find("team-X+alerts@example.org"), 25, "ops@example.com");  // no longer the example
  const TPlacementCase cases[] = {
      {"the package's example, edited", example, {"team-X-mails", "team-Y-mails", "team-DB-pager"}},
      {"no child routes", "route:\n  receiver: admin\nreceivers:\n  - name: admin\n", {}},
      {"no child routes, the route not last",
       "global:\n  resolve_timeout: 5m\nroute:\n  receiver: admin\n  group_wait: 10s\n\n# mine\nreceivers:\n"
       "- name: admin\n  email_configs:\n  - to: me@example.com\n",
       {}},
      {"child routes of its own, deeper",
       "route:\n    receiver: admin\n    routes:\n        # paging first\n        - matchers: ['severity=\"page\"']\n"
       "          receiver: pager\n          continue: false\nreceivers:\n    - name: admin\n    - name: pager\n",
       {"pager"}},
      {"an empty flow list of routes", "route:\n  receiver: admin\n  routes: []\nreceivers:\n  - name: admin\n", {},
       false},
      {"line ends of Windows", "route:\r\n  receiver: admin\r\n  routes:\r\n  - receiver: ops\r\nreceivers:\r\n"
                               "- name: admin\r\n- name: ops\r\n",
       {"ops"}},
  };
  for (const TPlacementCase& c : cases) {
    SCOPED_TRACE(c.name);
    const auto placed = WithToolPart(c.before, Part());
    ASSERT_TRUE(Ok(placed));
    EXPECT_TRUE(placed->starts_with(c.before.substr(0, c.before.find("route:"))));  // what comes before stays
    const YAML::Node root = YAML::Load(*placed);
    std::vector<std::string> routes = {kHeartbeatReceiver, kToolReceiver, kToolReceiver};
    routes.insert(routes.end(), c.routes.begin(), c.routes.end());
    EXPECT_EQ(Names(root["route"]["routes"], "receiver"), routes);
    const std::vector<std::string> receivers = Names(root["receivers"], "name");
    ASSERT_GE(receivers.size(), 2u);
    EXPECT_EQ(std::vector<std::string>(receivers.end() - 2, receivers.end()),
              (std::vector<std::string>{kToolReceiver, kHeartbeatReceiver}));
    EXPECT_TRUE(root["route"]["routes"][2]["continue"].as<bool>());
    EXPECT_TRUE(HasToolRoutes(*placed));
    EXPECT_FALSE(HasToolRoutes(c.before));

    EXPECT_EQ(WithToolPart(*placed, Part()).value_or(""), *placed);  // a second run changes nothing
    // New destinations replace the old ones in place.
    EXPECT_EQ(WithToolPart(*placed, Part("admin@example.org")).value_or(""),
              WithToolPart(c.before, Part("admin@example.org")).value_or("-"));
    const auto taken = WithoutToolPart(*placed);
    ASSERT_TRUE(Ok(taken));
    if (c.exact) EXPECT_EQ(*taken, c.before);
    EXPECT_FALSE(HasToolRoutes(*taken));
    EXPECT_EQ(WithToolPart(*taken, Part()).value_or(""), *placed);
  }
}

TEST(AlertmanagerConfig, TheToolsRoutesComeRightAfterTheRoutesKeySoTheAdministratorsCommentStaysWithTheirRoute) {
  const std::string before = "route:\n  receiver: admin\n  routes:\n  # ops first\n  - receiver: ops\nreceivers:\n"
                             "- name: admin\n- name: ops\n";
  const auto placed = WithToolPart(before, Part());
  ASSERT_TRUE(Ok(placed));
  const size_t comment = placed->find("  # ops first\n  - receiver: ops\n");
  ASSERT_NE(comment, std::string::npos) << *placed;
  EXPECT_LT(placed->find("continue: true"), comment);
  EXPECT_TRUE(placed->starts_with("route:\n  receiver: admin\n  routes:\n  - matchers: "));
  EXPECT_NE(placed->find("- name: ops\n- name: \"tavi-monitoring\"\n"), std::string::npos) << *placed;
}

TEST(AlertmanagerConfig, AFormThatCannotBeExtendedAsTextIsExit9) {
  const std::pair<const char*, std::string> cases[] = {
      {"routes as a flow list with items", "route:\n  receiver: admin\n  routes: [{receiver: ops}]\nreceivers:\n"
                                           "  - name: admin\n  - name: ops\n"},
      {"receivers as a flow list", "route:\n  receiver: admin\nreceivers: [{name: admin}]\n"},
      {"the whole file in flow style", "{route: {receiver: admin}, receivers: [{name: admin}]}\n"},
      {"the route in flow style", "route: {receiver: admin}\nreceivers:\n  - name: admin\n"},
      {"no route", "receivers:\n  - name: admin\n"},
      {"receivers set twice", "route:\n  receiver: admin\nreceivers:\n  - name: admin\nreceivers:\n  - name: b\n"},
      {"routes behind an alias", "x: &r\n  - receiver: ops\nroute:\n  receiver: admin\n  routes: *r\n"
                                 "receivers:\n  - name: admin\n  - name: ops\n"},
  };
  for (const auto& [name, text] : cases) {
    SCOPED_TRACE(name);
    const auto placed = WithToolPart(text, Part());
    ASSERT_FALSE(placed) << *placed;
    EXPECT_EQ(ExitCodeOf(placed.error().Kind), ExitCode::WriteFile) << placed.error().Text();
  }
}

TEST(AlertmanagerConfig, TakingOutLeavesAFileWithoutThePartAsItIsAndTouchesOnlyTheToolsNames) {
  const std::string mine = "route:\n  receiver: admin\n  routes:\n  - receiver: tavi-monitoring-x\nreceivers:\n"
                           "- name: admin\n- name: tavi-monitoring-x\n";
  EXPECT_EQ(WithoutToolPart(mine).value_or(""), mine);
  // A route of the administrator's deep down that names the tool's receiver is theirs to mend.
  const std::string deep = "route:\n  receiver: admin\n  routes:\n  - receiver: ops\n    routes:\n"
                           "    - receiver: tavi-monitoring\nreceivers:\n- name: admin\n- name: ops\n";
  const auto placed = WithToolPart(deep, Part());
  ASSERT_TRUE(Ok(placed));
  EXPECT_EQ(WithoutToolPart(*placed).value_or(""), deep);
}

TEST(AlertmanagerConfig, ATextThatIsNoYamlIsRefused) {
  const auto placed = WithToolPart("route:\n  receiver: [\n", Part());
  EXPECT_NE(FailureText(placed).find("not YAML"), std::string::npos) << FailureText(placed);
}

}  // namespace
}  // namespace prometheus
