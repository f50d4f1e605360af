#include "src/prometheus/targets_text.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <ostream>
#include <string>
#include <vector>

#include "testing/results.h"

namespace prometheus {

namespace {

const std::string kFive = "- targets: [\"10.0.0.5:9100\"]\n  labels:\n    job: \"node_5\"\n";
const std::string kFour = "- targets: [\"10.0.0.4:9100\"]\n  labels:\n    job: \"node_4\"\n";
const std::string kSix = "- targets: [\"10.0.0.6:9100\"]\n  labels:\n    job: \"node_6\"\n";
const std::vector<std::string> kEntries = {GroupEntry("node_5", "10.0.0.5:9100"), GroupEntry("node_6", "10.0.0.6:9100")};
// The administrator's own groups in the file: several targets, labels of their own.
const std::string kOwn =
    "# web servers, by hand\n- targets: ['10.0.1.1:9100', 10.0.1.2:9100]   # two\n  labels:\n    env: prod\n";

struct AppendCase {
  const char* name;
  std::string before;
  std::string after;
};

void PrintTo(const AppendCase& c, std::ostream* os) { *os << c.name; }

const std::vector<AppendCase> kAppendCases = {
    {"NewFile", "", kFive + kSix},
    {"HostsAddedAfterTheToolsGroups", kFour, kFour + kFive + kSix},
    {"TheAdministratorsGroupsStayByteForByte", kOwn + kFour, kOwn + kFour + kFive + kSix},
    {"OnlyComments", "# nothing yet\n", "# nothing yet\n" + kFive + kSix},
    {"NoFinalNewline", "- targets: [a:1]", "- targets: [a:1]\n" + kFive + kSix},
    {"AnIndentedList", "  - targets: [a:1]\n",
     "  - targets: [a:1]\n  - targets: [\"10.0.0.5:9100\"]\n    labels:\n      job: \"node_5\"\n"
     "  - targets: [\"10.0.0.6:9100\"]\n    labels:\n      job: \"node_6\"\n"},
    {"CrlfLineEnds", "- targets: [a:1]\r\n",
     "- targets: [a:1]\r\n- targets: [\"10.0.0.5:9100\"]\r\n  labels:\r\n    job: \"node_5\"\r\n"
     "- targets: [\"10.0.0.6:9100\"]\r\n  labels:\r\n    job: \"node_6\"\r\n"},
    {"BeforeTheEndOfTheDocument", "- targets: [a:1]\n...\n", "- targets: [a:1]\n" + kFive + kSix + "...\n"},
};

class AppendGroupsTest : public testing::TestWithParam<AppendCase> {};

TEST_P(AppendGroupsTest, EveryOtherByteStays) {
  const AppendCase& c = GetParam();
  const auto after = AppendGroups(c.before, kEntries);
  ASSERT_TRUE(platform::Ok(after));
  EXPECT_EQ(*after, c.after);
}

INSTANTIATE_TEST_SUITE_P(Layouts, AppendGroupsTest, testing::ValuesIn(kAppendCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(AppendGroups, FormsThatCannotBeExtendedAreRefused) {
  for (const std::string text : {"[{targets: [a:1]}]\n", "targets: [a:1]\n", "- targets: [a\n"}) {
    EXPECT_FALSE(AppendGroups(text, kEntries)) << text;
  }
  EXPECT_EQ(AppendGroups("[{targets: [a:1]}]\n", {}).value_or("<failed>"), "[{targets: [a:1]}]\n");
}

// Many new groups are read back in batches: each lands, in order, after the groups there were.
TEST(AppendGroups, ManyGroupsLandInOrder) {
  std::vector<std::string> entries;
  for (int i = 0; i < 600; ++i) entries.push_back(GroupEntry("node_" + std::to_string(i), "10.0.0." + std::to_string(i % 250) + ":" + std::to_string(9100 + i)));
  const std::string own = "- targets: [\"own:1\"]\n";
  const auto text = AppendGroups(own, entries);
  ASSERT_TRUE(text) << text.error().Text();
  const auto groups = TargetGroups(*text);
  ASSERT_TRUE(groups);
  ASSERT_EQ(groups->size(), 601u);
  EXPECT_EQ((*groups)[0].Targets, std::vector<std::string>{"own:1"});
  EXPECT_EQ((*groups)[600].Targets, std::vector<std::string>{"10.0.0.99:9699"});
  EXPECT_EQ((*groups)[600].Labels.at("job"), "node_599");
}

TEST(TargetGroups, TheToolsAndTheAdministrators) {
  const std::string text = kOwn + kFive +
                           // Hand-edited: a label of its own, or a second target, makes it the administrator's.
                           "- targets: [\"10.0.0.7:9100\"]\n  labels:\n    job: \"node_7\"\n    env: test\n"
                           "- targets: [\"10.0.0.8:9100\", \"10.0.0.9:9100\"]\n  labels:\n    job: \"node_8\"\n"
                           "- targets: [\"10.0.0.10:9100\"]\n  labels:\n    job: web\n"
                           "- targets: ['10.0.0.11:9100']\n  labels: {job: node_10_0_0_11_2}\n"
                           // The same target twice is no error to Prometheus.
                           "- targets: [\"10.0.0.5:9100\"]\n  labels:\n    job: \"node_5\"\n"
                           "- targets: []\n";
  const auto groups = TargetGroups(text);
  ASSERT_TRUE(platform::Ok(groups));
  std::vector<bool> tools;
  for (const TTargetGroup& g : *groups) tools.push_back(g.Tools);
  EXPECT_EQ(tools, (std::vector<bool>{false, true, false, false, false, true, true, false}));
  EXPECT_EQ((*groups)[0].Targets, (std::vector<std::string>{"10.0.1.1:9100", "10.0.1.2:9100"}));
  EXPECT_EQ((*groups)[0].Labels.at("env"), "prod");
  EXPECT_EQ((*groups)[5].Labels.at("job"), "node_10_0_0_11_2");

  const auto removed = RemoveToolGroups(text);
  ASSERT_TRUE(platform::Ok(removed));
  const auto left = TargetGroups(*removed);
  ASSERT_TRUE(platform::Ok(left));
  EXPECT_EQ(left->size(), 5u);
  EXPECT_TRUE(removed->starts_with(kOwn + "- targets: [\"10.0.0.7:9100\"]\n")) << *removed;
  EXPECT_EQ(RemoveToolGroups(kFive + kSix).value_or("<failed>"), "");
  EXPECT_EQ(RemoveToolGroups("").value_or("<failed>"), "");
}

TEST(TargetGroups, WhatIsNoListOfGroupsIsAnError) {
  for (const std::string text : {"targets: [a]\n", "- a\n", "- targets: a\n", "- targets: [[a]]\n",
                                 "- labels: [a]\n", "- targets: [a\n"}) {
    EXPECT_FALSE(TargetGroups(text)) << text;
  }
  EXPECT_TRUE(TargetGroups("# none\n").value_or(std::vector<TTargetGroup>{{}}).empty());
}

TEST(IsNodeJobName, TheToolsNames) {
  for (const char* name : {"node_5", "node_10_0_1_5", "node_10_0_1_5_2"}) EXPECT_TRUE(IsNodeJobName(name)) << name;
  for (const char* name : {"node", "node_", "node_x", "Node_5", "node_5_", "tavi-nodes", "prometheus"}) {
    EXPECT_FALSE(IsNodeJobName(name)) << name;
  }
}

// Prometheus's own checker must take every file the appending makes.
TEST(AppendGroups, PromtoolAcceptsEveryLayoutAfter) {
  if (system("command -v promtool >/dev/null 2>&1") != 0) GTEST_SKIP() << "promtool is not installed";
  char dir[] = "/tmp/targets_text_test.XXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  const std::string config = std::string(dir) + "/prometheus.yml";
  const std::string targets = std::string(dir) + "/t.yml";
  std::ofstream(config) << "scrape_configs:\n  - job_name: tavi-nodes\n    file_sd_configs:\n      - files: [\"" + targets +
                               "\"]\n";
  const std::string check = "promtool check config " + config + " >/dev/null 2>&1";
  for (const AppendCase& c : kAppendCases) {
    std::ofstream(targets, std::ios::trunc) << c.after;
    EXPECT_EQ(system(check.c_str()), 0) << c.name;
  }
  unlink(config.c_str());
  unlink(targets.c_str());
  rmdir(dir);
}

}  // namespace

}  // namespace prometheus
