#include "src/prometheus/config_text.h"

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

const std::string kEntry = JobEntry("node_5", "10.0.0.5:9100");
const std::vector<std::string> kEntries = {kEntry, JobEntry("node_6", "10.0.0.6:9100")};
// The two entries as the file holds them after the insertion, items at two blanks.
const std::string kAdded = kEntries[0] + "\n" + kEntries[1] + "\n";
const std::string kAdded0 =
    "\n- job_name: \"node_5\"\n  static_configs:\n    - targets: [\"10.0.0.5:9100\"]\n"
    "\n- job_name: \"node_6\"\n  static_configs:\n    - targets: [\"10.0.0.6:9100\"]\n";
const std::string kAdded4 =
    "\n    - job_name: \"node_5\"\n      static_configs:\n        - targets: [\"10.0.0.5:9100\"]\n"
    "\n    - job_name: \"node_6\"\n      static_configs:\n        - targets: [\"10.0.0.6:9100\"]\n";
const std::string kAddedCrlf =
    "\r\n  - job_name: \"node_5\"\r\n    static_configs:\r\n      - targets: [\"10.0.0.5:9100\"]\r\n"
    "\r\n  - job_name: \"node_6\"\r\n    static_configs:\r\n      - targets: [\"10.0.0.6:9100\"]\r\n";

TEST(JobEntry, IsTheListItemByteForByte) {
  EXPECT_EQ(kEntry,
            "\n  - job_name: \"node_5\"\n    static_configs:\n      - targets: [\"10.0.0.5:9100\"]");
}

struct InsertCase {
  const char* name;
  std::string before;
  std::string after;
};

// Every input is a configuration Prometheus accepts, and so must every output be.
const std::vector<InsertCase> kInsertCases = {
    {"LastBlockGetsTheEntriesAppended",
     "global:\n  scrape_interval: 15s\n\nscrape_configs:\n  - job_name: \"prometheus\"\n"
     "    static_configs:\n      - targets: [\"localhost:9090\"]\n",
     "global:\n  scrape_interval: 15s\n\nscrape_configs:\n  - job_name: \"prometheus\"\n"
     "    static_configs:\n      - targets: [\"localhost:9090\"]\n" + kAdded},
    {"LastBlockWithoutFinalNewline",
     "scrape_configs:\n  - job_name: a\n    static_configs:\n      - targets: ['h:1']",
     "scrape_configs:\n  - job_name: a\n    static_configs:\n      - targets: ['h:1']" + kAdded},
    {"TrailingCommentsAndBlanksAtTheEndStayBeforeTheEntries",
     "scrape_configs:\n  - job_name: a\n\n# the end\n\n", "scrape_configs:\n  - job_name: a\n\n# the end\n\n" + kAdded},
    {"BlockFollowedByAnotherKeyWithItsHeading",
     "scrape_configs:\n  - job_name: \"prometheus\"\n    static_configs:\n      - targets: [\"localhost:9090\"]\n"
     "\n# Ship samples elsewhere\nremote_write:\n  - url: \"http://127.0.0.1:9201/write\"\n",
     "scrape_configs:\n  - job_name: \"prometheus\"\n    static_configs:\n      - targets: [\"localhost:9090\"]\n" +
         kAdded + "\n# Ship samples elsewhere\nremote_write:\n  - url: \"http://127.0.0.1:9201/write\"\n"},
    {"IndentedCommentsAtTheEndStayInsideTheBlock",
     "scrape_configs:\n  - job_name: a\n    static_configs:\n      - targets: ['h:1']\n  # - job_name: old\n"
     "rule_files:\n",
     "scrape_configs:\n  - job_name: a\n    static_configs:\n      - targets: ['h:1']\n  # - job_name: old\n" +
         kAdded + "rule_files:\n"},
    {"BlanksAndCommentsOfBothKindsBeforeTheNextKey",
     "scrape_configs:\n  - job_name: a\n\n  # indented: ours\n\n# heading: theirs\n\n# more\nrule_files: []\n",
     "scrape_configs:\n  - job_name: a\n\n  # indented: ours\n" + kAdded + "\n# heading: theirs\n\n# more\nrule_files: []\n"},
    {"ItemsAtColumnZeroGetEntriesAtColumnZero",
     "scrape_configs:\n- job_name: a\n  static_configs:\n  - targets: ['h:1']\n# - job_name: old\nremote_read: []\n",
     "scrape_configs:\n- job_name: a\n  static_configs:\n  - targets: ['h:1']\n" + kAdded0 +
         "# - job_name: old\nremote_read: []\n"},
    {"ItemsAtColumnFourGetEntriesAtColumnFour",
     "scrape_configs:\n    - job_name: a\n      static_configs:\n        - targets: ['h:1']\n",
     "scrape_configs:\n    - job_name: a\n      static_configs:\n        - targets: ['h:1']\n" + kAdded4},
    // Written with quotes the old text search did not find the key and added a second one.
    {"DoubleQuotedKey", "\"scrape_configs\":\n  - job_name: a\nglobal: {}\n",
     "\"scrape_configs\":\n  - job_name: a\n" + kAdded + "global: {}\n"},
    {"SingleQuotedKeyWithCommentsInTheList",
     "'scrape_configs': # jobs\n# first\n- job_name: a # here\n  # inner\n- job_name: b\nrule_files: []\n",
     "'scrape_configs': # jobs\n# first\n- job_name: a # here\n  # inner\n- job_name: b\n" + kAdded0 +
         "rule_files: []\n"},
    {"AnchorsOnTheListAndItsItems",
     "scrape_configs: &jobs\n    - &first\n      job_name: a\n      static_configs: &s [{targets: ['h:1']}]\n"
     "    - job_name: b\n      static_configs: *s\nremote_read: []\n",
     "scrape_configs: &jobs\n    - &first\n      job_name: a\n      static_configs: &s [{targets: ['h:1']}]\n"
     "    - job_name: b\n      static_configs: *s\n" + kAdded4 + "remote_read: []\n"},
    {"BlockScalarInTheLastItem",
     "scrape_configs:\n  - job_name: a\n    params:\n      q:\n        - |\n          # not a comment\n\nrule_files: []\n",
     "scrape_configs:\n  - job_name: a\n    params:\n      q:\n        - |\n          # not a comment\n" + kAdded +
         "\nrule_files: []\n"},
    {"EmptyInlineListMakesRoomForItems", "scrape_configs: []  # none yet\nrule_files:\n",
     "scrape_configs:  # none yet\n" + kAdded + "rule_files:\n"},
    {"EmptyFlowListOnTheLineAfterTheKey", "scrape_configs:\n  [ ]\nrule_files: []\n",
     "scrape_configs:\n\n" + kAdded + "rule_files: []\n"},
    {"TildeNull", "scrape_configs: ~\nrule_files: []\n", "scrape_configs:\n" + kAdded + "rule_files: []\n"},
    {"NullWordWithComment", "scrape_configs: null # later\n", "scrape_configs: # later\n" + kAdded},
    {"UpperCaseNullWithoutFinalNewline", "global: {}\nscrape_configs: NULL", "global: {}\nscrape_configs:" + kAdded},
    {"KeyWithoutValue", "scrape_configs:\n\nrule_files:\n", "scrape_configs:\n" + kAdded + "\nrule_files:\n"},
    {"KeyWithoutValueButAComment", "scrape_configs:\n  # none yet\n\n# rules\nrule_files:\n",
     "scrape_configs:\n  # none yet\n" + kAdded + "\n# rules\nrule_files:\n"},
    {"KeyWithoutValueAtTheEnd", "global: {}\nscrape_configs:", "global: {}\nscrape_configs:" + kAdded},
    {"MissingBlockIsAdded", "global:\n  scrape_interval: 15s",
     "global:\n  scrape_interval: 15s\n\nscrape_configs:" + kAdded},
    {"EmptyFile", "", "\nscrape_configs:" + kAdded},
    {"OnlyComments", "# nothing yet\n", "# nothing yet\n\nscrape_configs:" + kAdded},
    {"KeyInsideAnotherBlockIsNotTheBlock", "global:\n  external_labels:\n    scrape_configs: x\n",
     "global:\n  external_labels:\n    scrape_configs: x\n\nscrape_configs:" + kAdded},
    {"WholeFileIndentedByTwo", "  global: {}\n  scrape_configs:\n    - job_name: a\n  rule_files: []\n",
     "  global: {}\n  scrape_configs:\n    - job_name: a\n" + kAdded4 + "  rule_files: []\n"},
    {"MissingBlockInAFileIndentedByTwo", "  global: {}\n",
     "  global: {}\n\n  scrape_configs:" + kAdded4},
    {"DocumentStartMarker", "---\nscrape_configs:\n  - job_name: a\n",
     "---\nscrape_configs:\n  - job_name: a\n" + kAdded},
    // Prometheus reads the first document only: the entries go there, the rest stays as it is.
    {"FirstOfTwoDocuments",
     "scrape_configs:\n  - job_name: a\n\n...\n---\nscrape_configs: [{job_name: b}]\n",
     "scrape_configs:\n  - job_name: a\n" + kAdded + "\n...\n---\nscrape_configs: [{job_name: b}]\n"},
    {"MissingBlockInTheFirstOfTwoDocuments", "global: {}\n---\nscrape_configs: [{job_name: b}]\n",
     "global: {}\n\nscrape_configs:" + kAdded + "---\nscrape_configs: [{job_name: b}]\n"},
    {"CrlfLineEnds", "global: {}\r\nscrape_configs:\r\n  - job_name: a\r\n\r\nrule_files: []\r\n",
     "global: {}\r\nscrape_configs:\r\n  - job_name: a\r\n" + kAddedCrlf + "\r\nrule_files: []\r\n"},
    {"CrlfEmptyListAtTheEnd", "global: {}\r\nscrape_configs: []\r\n", "global: {}\r\nscrape_configs:\r\n" + kAddedCrlf},
    // The parser counts positions after a byte order mark.
    {"ByteOrderMark", "\xEF\xBB\xBFscrape_configs: []\nrule_files: []\n",
     "\xEF\xBB\xBFscrape_configs:\n" + kAdded + "rule_files: []\n"},
    {"DebianStockLayout",
     "global:\n  scrape_interval:     15s # every 15 seconds\n  external_labels:\n      monitor: 'example'\n"
     "alerting:\n  alertmanagers:\n  - static_configs:\n    - targets: ['localhost:9093']\nrule_files:\n"
     "scrape_configs:\n  - job_name: 'prometheus'\n    scrape_interval: 5s\n    static_configs:\n"
     "      - targets: ['localhost:9090']\n  - job_name: node\n    static_configs:\n      - targets: ['localhost:9100']\n",
     "global:\n  scrape_interval:     15s # every 15 seconds\n  external_labels:\n      monitor: 'example'\n"
     "alerting:\n  alertmanagers:\n  - static_configs:\n    - targets: ['localhost:9093']\nrule_files:\n"
     "scrape_configs:\n  - job_name: 'prometheus'\n    scrape_interval: 5s\n    static_configs:\n"
     "      - targets: ['localhost:9090']\n  - job_name: node\n    static_configs:\n      - targets: ['localhost:9100']\n" +
         kAdded},
};

// Names the case in test listings instead of dumping its bytes.
void PrintTo(const InsertCase& c, std::ostream* os) { *os << c.name; }

class InsertJobEntriesTest : public testing::TestWithParam<InsertCase> {};

TEST_P(InsertJobEntriesTest, EveryOtherByteStays) {
  const auto after = InsertJobEntries(GetParam().before, kEntries);
  ASSERT_TRUE(platform::Ok(after));
  EXPECT_EQ(*after, GetParam().after);
}

INSTANTIATE_TEST_SUITE_P(Layouts, InsertJobEntriesTest, testing::ValuesIn(kInsertCases),
                         [](const auto& info) { return std::string(info.param.name); });

struct RefusalCase {
  const char* name;
  std::string config;
  std::string error;  // a part of the error text
};

const std::vector<RefusalCase> kRefusalCases = {
    {"FlowListWithItems", "scrape_configs: [{job_name: a}]\n", "scrape_configs is not a block list"},
    // The old text search put a block item after this line: "did not find expected key".
    {"FlowListWithItemsOnTheLineAfterTheKey",
     "scrape_configs:\n  [{job_name: a, static_configs: [{targets: ['h:1']}]}]\nrule_files: []\n",
     "scrape_configs is not a block list"},
    {"FlowListOverSeveralLines", "scrape_configs: [\n]\n", "scrape_configs is not a block list"},
    // Erasing the "[]" where the anchor stands would change rule_files.
    {"AliasOfAnEmptyList", "rule_files: &none []\nscrape_configs: *none\n", "scrape_configs is not a block list"},
    {"Map", "scrape_configs: {}\n", "scrape_configs is not a block list"},
    {"Text", "scrape_configs: jobs\n", "scrape_configs is not a block list"},
    {"TaggedNull", "scrape_configs: !!null\n", "scrape_configs is not a block list"},
    {"KeySetTwice", "scrape_configs: []\n\"scrape_configs\":\n  - job_name: a\n", "scrape_configs is set twice"},
    {"TopLevelList", "- job_name: a\n", "not a block map"},
    {"TopLevelFlowMap", "{global: {}}\n", "not a block map"},
    {"NotYaml", "scrape_configs:\n  - job_name: [a\n", "not YAML at line 3"},
    {"TabIndentation", "scrape_configs:\n\t- job_name: a\n", "not YAML"},
    // Placing after the last line would cut the kept blank lines off the block scalar.
    {"KeptBlankLinesOfABlockScalarEndTheList",
     "scrape_configs:\n  - job_name: a\n    params:\n      q:\n        - |+\n          x\n\n\nrule_files: []\n",
     "would not land"},
};

void PrintTo(const RefusalCase& c, std::ostream* os) { *os << c.name; }

class InsertJobEntriesRefusal : public testing::TestWithParam<RefusalCase> {};

TEST_P(InsertJobEntriesRefusal, SaysWhy) {
  const auto after = InsertJobEntries(GetParam().config, kEntries);
  ASSERT_FALSE(after);
  EXPECT_NE(after.error().Why.find(GetParam().error), std::string::npos) << after.error().Why;
}

INSTANTIATE_TEST_SUITE_P(Layouts, InsertJobEntriesRefusal, testing::ValuesIn(kRefusalCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(InsertJobEntries, NoEntriesLeaveTheTextAsItIs) {
  EXPECT_EQ(InsertJobEntries("scrape_configs: [{job_name: a}]", {}).value_or("<failed>"),
            "scrape_configs: [{job_name: a}]");
  EXPECT_FALSE(InsertJobEntries("a: [", {}));
}

TEST(InsertJobEntries, ASecondInsertionFollowsTheFirst) {
  std::string config = "scrape_configs: []\n\nremote_write: []\n";
  config = InsertJobEntries(config, {kEntries[0]}).value_or("<failed>");
  config = InsertJobEntries(config, {kEntries[1]}).value_or("<failed>");
  EXPECT_EQ(config, "scrape_configs:\n" + kAdded + "\nremote_write: []\n");
}

// Prometheus itself must accept every layout before and after the insertion.
TEST(InsertJobEntries, PrometheusAcceptsEveryLayoutBeforeAndAfter) {
  if (system("command -v promtool >/dev/null 2>&1") != 0) GTEST_SKIP() << "promtool is not installed";
  char dir[] = "/tmp/config_text_test.XXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  const std::string file = std::string(dir) + "/prometheus.yml";
  const std::string check = "promtool check config " + file + " >/dev/null 2>&1";
  for (const auto& c : kInsertCases) {
    std::ofstream(file, std::ios::trunc) << c.before;
    EXPECT_EQ(system(check.c_str()), 0) << c.name << " before";
    std::ofstream(file, std::ios::trunc) << c.after;
    EXPECT_EQ(system(check.c_str()), 0) << c.name << " after";
  }
  unlink(file.c_str());
  rmdir(dir);
}

TEST(ScrapeTargets, ReadsEveryListFormUnderScrapeConfigsOnly) {
  const std::string config =
      "alerting:\n  alertmanagers:\n    - static_configs:\n        - targets: [\"10.9.9.9:9093\"]\n"
      "scrape_configs:\n"
      "  - job_name: \"node_5\"\n    static_configs:\n      - targets: [\"10.0.0.5:9100\"]\n"
      "  - job_name: pair\n    static_configs:\n      - targets: ['10.0.0.6:9100', 10.0.0.7:9200]\n"
      "  - job_name: wide\n    static_configs:\n      - targets: [\n          \"10.0.0.8:9100\",  # eight\n"
      "          \"10.0.0.9:9100\"\n        ]\n"
      "  - job_name: block\n    static_configs:\n      - targets:\n        - 10.0.0.10:9100\n"
      "        # - 10.0.0.11:9100\n        - \"web.example:80\"\n        - 10.0.0.12\n      - labels: {a: b}\n"
      "  # - job_name: gone\n  #   static_configs:\n  #     - targets: [\"10.0.0.13:9100\"]\n"
      "  - {job_name: flow, static_configs: [{targets: [10.0.0.14:1]}]}\n"
      "  - job_name: shared\n    static_configs: &s\n      - targets: ['10.0.0.15:9100']\n"
      "  - job_name: again\n    static_configs: *s\n"
      // A merge key brings in the targets of another job.
      "  - <<: {static_configs: [{targets: ['10.0.0.16:9100']}]}\n    job_name: merged\n"
      "  - job_name: v6\n    static_configs:\n      - targets: ['[fd00::1]:9100', '[::1]', 'fd00::2']\n";
  const auto hosts = ScrapeTargets(config);
  ASSERT_TRUE(platform::Ok(hosts));
  EXPECT_EQ(*hosts, (std::set<std::string>{"10.0.0.5:9100", "10.0.0.6:9100", "10.0.0.7:9200", "10.0.0.8:9100",
                                          "10.0.0.9:9100", "10.0.0.10:9100", "web.example:80", "10.0.0.12",
                                          "10.0.0.14:1", "10.0.0.15:9100", "10.0.0.16:9100", "fd00::1:9100", "::1",
                                          "fd00::2"}));
}

TEST(ScrapeTargets, LocalhostIsTheLoopbackAddress) {
  // Debian's stock configuration scrapes its own exporter so; Prometheus itself is another port.
  const std::string config =
      "scrape_configs:\n  - job_name: 'prometheus'\n    static_configs:\n      - targets: ['localhost:9090']\n"
      "  - job_name: node\n    static_configs:\n      - targets: ['localhost:9100']\n";
  EXPECT_EQ(ScrapeTargets(config).value_or(std::set<std::string>{}),
            (std::set<std::string>{"127.0.0.1:9090", "127.0.0.1:9100"}));
}

// A port is a number: the host scraped on 09100 is the one the scan finds on 9100.
TEST(ScrapeTargets, PortsCompareAsNumbers) {
  const std::string config =
      "scrape_configs:\n  - job_name: node\n    static_configs:\n"
      "      - targets: ['localhost:09100', '10.0.0.1:0080', '[fd00::1]:00443', '10.0.0.2:0', 'web:http']\n";
  EXPECT_EQ(ScrapeTargets(config).value_or(std::set<std::string>{}), (std::set<std::string>{"127.0.0.1:9100", "10.0.0.1:80", "fd00::1:443",
                                                                 "10.0.0.2:0", "web:http"}));
}

TEST(ScrapeTargets, NoneWithoutScrapeConfigs) {
  for (const std::string config : {"global:\n  targets: [\"10.0.0.1:1\"]\n", "", "- a\n", "scrape_configs: {}\n"}) {
    const auto hosts = ScrapeTargets(config);
    ASSERT_TRUE(platform::Ok(hosts)) << config;
    EXPECT_TRUE(hosts->empty()) << config;
  }
}

TEST(JobNames, QuotedPlainCommentedAndMerged) {
  const std::string config =
      "\"scrape_configs\":\n  - job_name: \"node_12\"\n  - job_name: 'node_3'\n  - job_name: plain # note\n"
      "  - static_configs: []\n    job_name: late\n  # - job_name: node_1\n"
      "  - &base {job_name: base}\n  - <<: *base\n    job_name: own\n  - <<: [{scrape_interval: 1m}, *base]\n";
  const auto names = JobNames(config);
  ASSERT_TRUE(platform::Ok(names));
  EXPECT_EQ(*names, (std::set<std::string>{"node_12", "node_3", "plain", "late", "base", "own"}));
}

TEST(ConfigReading, TextThatIsNotYamlIsAnError) {
  const std::string config = "scrape_configs:\n  - job_name: a\n    static_configs: [{targets: []\n";
  EXPECT_FALSE(ScrapeTargets(config));
  EXPECT_FALSE(JobNames(config));
}

// ---- rule_files and the Alertmanager target, placed as the jobs are --------------------------

const std::string kRules = "/etc/prometheus/tavi-monitoring.rules.yml";
const std::string kRuleItem = "  - \"" + kRules + "\"\n";

// The default configuration's two blocks, as unconfigure writes them.
const std::string kDefaultAlerting =
    "alerting:\n  alertmanagers:\n    - static_configs:\n        - targets:\n          # - alertmanager:9093\n\n";
const std::string kDefaultRules = "# Load rules\nrule_files:\n  # - \"first_rules.yml\"\n\nscrape_configs: []\n";

const std::vector<InsertCase> kRuleFileCases = {
    {"DefaultCommentedKey", kDefaultRules,
     "# Load rules\nrule_files:\n  # - \"first_rules.yml\"\n" + kRuleItem + "\nscrape_configs: []\n"},
    {"NullKey", "rule_files: ~\nscrape_configs: []\n", "rule_files:\n" + kRuleItem + "scrape_configs: []\n"},
    {"EmptyFlowList", "rule_files: []\n", "rule_files:\n" + kRuleItem},
    {"AdministratorsItemsStay", "rule_files:\n    - 'own/*.yml'  # mine\nglobal: {}\n",
     "rule_files:\n    - 'own/*.yml'  # mine\n    - \"" + kRules + "\"\nglobal: {}\n"},
    {"MissingKeyAtTheEnd", "global: {}\n", "global: {}\n\nrule_files:\n" + kRuleItem},
};

// The tool's Alertmanager is an entry of its own, after whatever the administrator has there.
const std::string kOwnEntry = "    - static_configs:\n        - targets: [\"127.0.0.1:9093\"]\n";

const std::vector<InsertCase> kAlertmanagerCases = {
    {"DefaultEmptyTargets", kDefaultAlerting + kDefaultRules,
     "alerting:\n  alertmanagers:\n    - static_configs:\n        - targets:\n          # - alertmanager:9093\n" +
         kOwnEntry + "\n" + kDefaultRules},
    {"MissingBlock", "global: {}\n", "global: {}\n\nalerting:\n  alertmanagers:\n" + kOwnEntry},
    {"NullBlock", "alerting:\nrule_files: []\n", "alerting:\n  alertmanagers:\n" + kOwnEntry + "rule_files: []\n"},
    {"EmptyAlertmanagers", "alerting:\n  alertmanagers: []\n  alert_relabel_configs: []\n",
     "alerting:\n  alertmanagers:\n" + kOwnEntry + "  alert_relabel_configs: []\n"},
    // Where the administrator's entry has its own scheme and path, the tool's target inside it
    // would be asked over HTTPS below /am.
    {"AdministratorsEntryWithSchemeAndPrefix",
     "alerting:\n  alertmanagers:\n  - scheme: https\n    path_prefix: /am\n    static_configs:\n    - targets: []\n"
     "rule_files: []\n",
     "alerting:\n  alertmanagers:\n  - scheme: https\n    path_prefix: /am\n    static_configs:\n    - targets: []\n"
     "  - static_configs:\n      - targets: [\"127.0.0.1:9093\"]\nrule_files: []\n"},
    {"AnotherAlertmanagerOfTheAdministrators",
     "alerting:\n  alertmanagers:\n  - static_configs: [{targets: ['am.example:9093']}]\n",
     "alerting:\n  alertmanagers:\n  - static_configs: [{targets: ['am.example:9093']}]\n"
     "  - static_configs:\n      - targets: [\"127.0.0.1:9093\"]\n"},
};

class InsertRuleFileTest : public testing::TestWithParam<InsertCase> {};
TEST_P(InsertRuleFileTest, EveryOtherByteStays) {
  const auto after = InsertRuleFile(GetParam().before, kRules);
  ASSERT_TRUE(platform::Ok(after));
  EXPECT_EQ(*after, GetParam().after);
}
INSTANTIATE_TEST_SUITE_P(Layouts, InsertRuleFileTest, testing::ValuesIn(kRuleFileCases),
                         [](const auto& info) { return std::string(info.param.name); });

class InsertAlertmanagerTest : public testing::TestWithParam<InsertCase> {};
TEST_P(InsertAlertmanagerTest, EveryOtherByteStays) {
  const auto inserted = AddAlertmanager(GetParam().before, "127.0.0.1:9093");
  ASSERT_TRUE(platform::Ok(inserted));
  const std::string& after = *inserted;
  EXPECT_EQ(after, GetParam().after);
  EXPECT_FALSE(NamesAlertmanager(GetParam().before, "127.0.0.1:9093").value_or(true));
  EXPECT_TRUE(NamesAlertmanager(after, "127.0.0.1:9093").value_or(false));
}
INSTANTIATE_TEST_SUITE_P(Layouts, InsertAlertmanagerTest, testing::ValuesIn(kAlertmanagerCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(InsertRuleFile, FormsThatCannotBeExtendedAreRefused) {
  for (const std::string config : {"rule_files: [\"own.yml\"]\n", "rule_files: own.yml\n", "rule_files: {}\n"}) {
    const auto after = InsertRuleFile(config, kRules);
    ASSERT_FALSE(after) << config;
    EXPECT_NE(after.error().Why.find("rule_files is not a block list"), std::string::npos) << after.error().Why;
  }
  for (const std::string config : {"alerting: []\n", "alerting:\n  alertmanagers: [{scheme: http}]\n"}) {
    EXPECT_FALSE(AddAlertmanager(config, "127.0.0.1:9093")) << config;
  }
}

// Only an entry that reaches the target as written counts: one with another scheme, a path,
// TLS, authentication or relabelling asks something else.
TEST(NamesAlertmanager, APlainEntryNamingTheAddress) {
  const std::string head = "alerting:\n  alertmanagers:\n  - ";
  const std::pair<std::string, bool> cases[] = {
      {"static_configs:\n    - targets: ['localhost:9093']\n", true},
      {"static_configs:\n    - targets: [am.example:9093, 127.0.0.1:9093]\n", true},
      {"scheme: http\n    timeout: 10s\n    api_version: v2\n    static_configs: [{targets: ['127.0.0.1:9093']}]\n", true},
      {"static_configs:\n    - targets: ['am.example:9093']\n", false},
      {"static_configs:\n    - targets: ['127.0.0.1:9094']\n", false},
      {"scheme: https\n    static_configs: [{targets: ['localhost:9093']}]\n", false},
      {"path_prefix: /am\n    static_configs: [{targets: ['localhost:9093']}]\n", false},
      {"basic_auth: {username: a, password: b}\n    static_configs: [{targets: ['localhost:9093']}]\n", false},
      {"tls_config: {insecure_skip_verify: true}\n    static_configs: [{targets: ['localhost:9093']}]\n", false},
      {"relabel_configs: [{action: drop}]\n    static_configs: [{targets: ['localhost:9093']}]\n", false},
      {"dns_sd_configs:\n    - names: [localhost]\n", false},
  };
  for (const auto& [entry, named] : cases) {
    EXPECT_EQ(NamesAlertmanager(head + entry, "127.0.0.1:9093").value_or(!named), named) << entry;
  }
  EXPECT_FALSE(NamesAlertmanager("scrape_configs: []\n", "127.0.0.1:9093").value_or(true));
  EXPECT_FALSE(NamesAlertmanager("a: [", "127.0.0.1:9093"));
}

TEST(RuleFiles, TheEntriesAsWritten) {
  EXPECT_EQ(RuleFiles("rule_files:\n  - a.yml\n  - \"/etc/b/*.yml\"\n  # - c.yml\n").value_or(std::vector<std::string>{}),
            (std::vector<std::string>{"a.yml", "/etc/b/*.yml"}));
  EXPECT_TRUE(RuleFiles("rule_files:\n").value_or(std::vector<std::string>{"<failed>"}).empty());
}

// Prometheus itself must accept every layout before and after the insertion.
TEST(InsertRuleFile, PrometheusAcceptsEveryLayoutAfter) {
  if (system("command -v promtool >/dev/null 2>&1") != 0) GTEST_SKIP() << "promtool is not installed";
  char dir[] = "/tmp/config_text_test.XXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  const std::string file = std::string(dir) + "/prometheus.yml";
  const std::string rules = std::string(dir) + "/rules.yml";
  std::ofstream(rules) << "groups: []\n";
  const std::string check = "promtool check config " + file + " >/dev/null 2>&1";
  std::vector<InsertCase> cases = kAlertmanagerCases;
  for (const auto& c : kRuleFileCases) cases.push_back({c.name, c.before, c.after});
  for (auto& c : cases) {
    // Relative rule files resolve beside the configuration.
    size_t at;
    while ((at = c.after.find(kRules)) != std::string::npos) c.after.replace(at, kRules.size(), rules);
    while ((at = c.after.find("own/*.yml")) != std::string::npos) c.after.replace(at, 9, "none/*.yml");
    std::ofstream(file, std::ios::trunc) << c.after;
    EXPECT_EQ(system(check.c_str()), 0) << c.name;
  }
  unlink(file.c_str());
  unlink(rules.c_str());
  rmdir(dir);
}

}  // namespace

}  // namespace prometheus
