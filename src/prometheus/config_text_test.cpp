#include "src/prometheus/config_text.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <ostream>
#include <string>
#include <vector>

namespace prometheus {

namespace {

const std::string kEntry = JobEntry("node_5", "10.0.0.5:9100");

TEST(JobEntry, IsTheListItemByteForByte) {
  EXPECT_EQ(kEntry,
            "\n  - job_name: \"node_5\"\n    static_configs:\n      - targets: [\"10.0.0.5:9100\"]");
}

struct InsertCase {
  const char* name;
  std::string before;
  std::string after;
};

const std::vector<InsertCase> kInsertCases = {
    {"LastBlockGetsTheEntryAppended",
     "global:\n  scrape_interval: 15s\n\nscrape_configs:\n  - job_name: \"prometheus\"\n"
     "    static_configs:\n      - targets: [\"localhost:9090\"]\n",
     "global:\n  scrape_interval: 15s\n\nscrape_configs:\n  - job_name: \"prometheus\"\n"
     "    static_configs:\n      - targets: [\"localhost:9090\"]\n" + kEntry + "\n"},
    {"LastBlockWithoutFinalNewline",
     "scrape_configs:\n  - job_name: a\n    static_configs:\n      - targets: ['h:1']",
     "scrape_configs:\n  - job_name: a\n    static_configs:\n      - targets: ['h:1']" + kEntry + "\n"},
    {"BlockFollowedByAnotherKeyWithItsHeading",
     "scrape_configs:\n  - job_name: \"prometheus\"\n    static_configs:\n      - targets: [\"localhost:9090\"]\n"
     "\n# Ship samples elsewhere\nremote_write:\n  - url: \"http://127.0.0.1:9201/write\"\n",
     "scrape_configs:\n  - job_name: \"prometheus\"\n    static_configs:\n      - targets: [\"localhost:9090\"]\n" +
         kEntry + "\n" +
         "\n# Ship samples elsewhere\nremote_write:\n  - url: \"http://127.0.0.1:9201/write\"\n"},
    {"IndentedCommentsAtTheEndStayInsideTheBlock",
     "scrape_configs:\n  - job_name: a\n    static_configs:\n      - targets: ['h:1']\n  # - job_name: old\n"
     "rule_files:\n",
     "scrape_configs:\n  - job_name: a\n    static_configs:\n      - targets: ['h:1']\n  # - job_name: old\n" +
         kEntry + "\nrule_files:\n"},
    {"ItemsAtColumnZeroGetAnEntryAtColumnZero",
     "scrape_configs:\n- job_name: a\n  static_configs:\n  - targets: ['h:1']\nremote_read: []\n",
     "scrape_configs:\n- job_name: a\n  static_configs:\n  - targets: ['h:1']\n\n- job_name: \"node_5\"\n"
     "  static_configs:\n    - targets: [\"10.0.0.5:9100\"]\nremote_read: []\n"},
    {"ItemsAtColumnFourGetAnEntryAtColumnFour",
     "scrape_configs:\n    - job_name: a\n      static_configs:\n        - targets: ['h:1']\n",
     "scrape_configs:\n    - job_name: a\n      static_configs:\n        - targets: ['h:1']\n\n"
     "    - job_name: \"node_5\"\n      static_configs:\n        - targets: [\"10.0.0.5:9100\"]\n"},
    {"EmptyInlineListMakesRoomForItems",
     "scrape_configs: []  # none yet\nrule_files:\n",
     "scrape_configs:  # none yet\n" + kEntry + "\nrule_files:\n"},
    {"KeyWithoutValue",
     "scrape_configs:\n\nrule_files:\n",
     "scrape_configs:\n" + kEntry + "\n\nrule_files:\n"},
    {"MissingBlockIsAdded",
     "global:\n  scrape_interval: 15s",
     "global:\n  scrape_interval: 15s\n\nscrape_configs:" + kEntry + "\n"},
    {"EmptyFile", "", "\nscrape_configs:" + kEntry + "\n"},
    {"KeyInsideAnotherBlockIsNotTheBlock",
     "other:\n  scrape_configs: x\n",
     "other:\n  scrape_configs: x\n\nscrape_configs:" + kEntry + "\n"},
};

// Names the case in test listings instead of dumping its bytes.
void PrintTo(const InsertCase& c, std::ostream* os) { *os << c.name; }

class InsertJobEntryTest : public testing::TestWithParam<InsertCase> {};

TEST_P(InsertJobEntryTest, EveryOtherByteStays) {
  utils::Error err;
  EXPECT_EQ(InsertJobEntry(GetParam().before, kEntry, err), GetParam().after);
  EXPECT_FALSE(err);
}

INSTANTIATE_TEST_SUITE_P(Layouts, InsertJobEntryTest, testing::ValuesIn(kInsertCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(InsertJobEntry, RefusesAFlowListItCannotExtendAsText) {
  utils::Error err;
  std::string config = "scrape_configs: [{job_name: a}]\n";
  EXPECT_EQ(InsertJobEntry(config, kEntry, err), config);
  EXPECT_TRUE(err);
}

TEST(InsertJobEntry, EntriesOfOneRunKeepTheirOrderBeforeTheNextBlock) {
  utils::Error err;
  std::string config = "scrape_configs:\n  - job_name: a\n\nremote_write: []\n";
  config = InsertJobEntry(config, JobEntry("node_1", "10.0.0.1:9100"), err);
  config = InsertJobEntry(config, JobEntry("node_2", "10.0.0.2:9100"), err);
  EXPECT_EQ(config, "scrape_configs:\n  - job_name: a\n" + JobEntry("node_1", "10.0.0.1:9100") + "\n" +
                        JobEntry("node_2", "10.0.0.2:9100") + "\n\nremote_write: []\n");
}

// Prometheus itself must accept what the insertion makes of real layouts.
TEST(InsertJobEntry, PrometheusAcceptsTheResult) {
  if (system("command -v promtool >/dev/null 2>&1") != 0) GTEST_SKIP() << "promtool is not installed";
  const std::vector<std::string> configs = {
      "global:\n  scrape_interval: 15s\n\nscrape_configs:\n  - job_name: \"prometheus\"\n"
      "    static_configs:\n      - targets: [\"localhost:9090\"]\n\n# Alerts\nalerting:\n"
      "  alertmanagers:\n    - static_configs:\n        - targets: []\n",
      "scrape_configs:\n- job_name: a\n  static_configs:\n  - targets: ['h:1']\n# Remote reads\nremote_read: []\n",
      "scrape_configs: []\nglobal:\n  scrape_interval: 1m\n",
      "global:\n  scrape_interval: 15s\n",
      "scrape_configs:\n    - job_name: node_5\n      static_configs:\n        - targets:\n          - 10.0.0.5:9100\n"
      "    # - job_name: old\nglobal: {}\n",
  };
  char dir[] = "/tmp/config_text_test.XXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  std::string file = std::string(dir) + "/prometheus.yml";
  for (const auto& config : configs) {
    utils::Error err;
    std::string text = InsertJobEntry(config, JobEntry("node_6", "10.0.0.6:9100"), err);
    text = InsertJobEntry(text, JobEntry("node_7", "10.0.0.7:9100"), err);
    ASSERT_FALSE(err);
    std::ofstream(file) << text;
    EXPECT_EQ(system(("promtool check config " + file + " >/dev/null 2>&1").c_str()), 0) << text;
  }
  unlink(file.c_str());
  rmdir(dir);
}

TEST(ScrapeTargetHosts, ReadsEveryListFormUnderScrapeConfigsOnly) {
  const std::string config =
      "alerting:\n  alertmanagers:\n    - static_configs:\n        - targets: [\"10.9.9.9:9093\"]\n"
      "scrape_configs:\n"
      "  - job_name: \"node_5\"\n    static_configs:\n      - targets: [\"10.0.0.5:9100\"]\n"
      "  - job_name: pair\n    static_configs:\n      - targets: ['10.0.0.6:9100', 10.0.0.7:9200]\n"
      "  - job_name: wide\n    static_configs:\n      - targets: [\n          \"10.0.0.8:9100\",  # eight\n"
      "          \"10.0.0.9:9100\"\n        ]\n"
      "  - job_name: block\n    static_configs:\n      - targets:\n        - 10.0.0.10:9100\n"
      "        # - 10.0.0.11:9100\n        - \"web.example:80\"\n        - 10.0.0.12\n      - labels: {a: b}\n"
      "  # - job_name: gone\n  #   static_configs:\n  #     - targets: [\"10.0.0.13:9100\"]\n";
  EXPECT_EQ(ScrapeTargetHosts(config).first,
            (std::set<std::string>{"10.0.0.5", "10.0.0.6", "10.0.0.7", "10.0.0.8", "10.0.0.9", "10.0.0.10",
                                   "web.example", "10.0.0.12"}));
}

TEST(ScrapeTargetHosts, NoneWithoutScrapeConfigs) {
  EXPECT_TRUE(ScrapeTargetHosts("global:\n  targets: [\"10.0.0.1:1\"]\n").first.empty());
}

TEST(JobNames, QuotedPlainAndCommented) {
  const std::string config =
      "scrape_configs:\n  - job_name: \"node_12\"\n  - job_name: 'node_3'\n  - job_name: plain # note\n"
      "  - static_configs: []\n    job_name: late\n  # - job_name: node_1\n";
  EXPECT_EQ(JobNames(config).first, (std::set<std::string>{"node_12", "node_3", "plain", "late"}));
}

}  // namespace

}  // namespace prometheus
