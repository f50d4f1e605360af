#include "src/prometheus/config_cut.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "testing/results.h"

namespace prometheus {

namespace {

struct CutCase {
  const char* name;
  TPath path;
  std::vector<size_t> indices;
  std::string before;
  std::string after;  // "" where the cut is refused
  std::string error = {};
};

void PrintTo(const CutCase& c, std::ostream* os) { *os << c.name; }

const std::string kJobs =
    "global:\n  scrape_interval: 15s\n\nscrape_configs:\n"
    "  - job_name: \"prometheus\"\n    static_configs:\n      - targets: [\"localhost:9090\"]\n"
    "\n  - job_name: \"node_5\"\n    static_configs:\n      - targets: [\"10.0.0.5:9100\"]\n"
    "  # the next one is mine\n"
    "  - job_name: own\n    static_configs:\n      - targets: ['10.0.0.6:9100']\n"
    "\n  - job_name: \"node_7\"\n    static_configs:\n      - targets: [\"10.0.0.7:9100\"]\n"
    "\n# Rules\nrule_files:\n  - \"x.yml\"\n";

const std::vector<CutCase> kCutCases = {
    {"AnItemTheToolAddedGoesWithItsBlankLine", {{"scrape_configs"}}, {1}, kJobs,
     "global:\n  scrape_interval: 15s\n\nscrape_configs:\n"
     "  - job_name: \"prometheus\"\n    static_configs:\n      - targets: [\"localhost:9090\"]\n"
     "  # the next one is mine\n"
     "  - job_name: own\n    static_configs:\n      - targets: ['10.0.0.6:9100']\n"
     "\n  - job_name: \"node_7\"\n    static_configs:\n      - targets: [\"10.0.0.7:9100\"]\n"
     "\n# Rules\nrule_files:\n  - \"x.yml\"\n"},
    // The heading comment of the next key and the blank line before it stay.
    {"TheLastItemStopsBeforeTheNextKeysHeading", {{"scrape_configs"}}, {1, 3}, kJobs,
     "global:\n  scrape_interval: 15s\n\nscrape_configs:\n"
     "  - job_name: \"prometheus\"\n    static_configs:\n      - targets: [\"localhost:9090\"]\n"
     "  # the next one is mine\n"
     "  - job_name: own\n    static_configs:\n      - targets: ['10.0.0.6:9100']\n"
     "\n# Rules\nrule_files:\n  - \"x.yml\"\n"},
    {"EveryItemLeavesTheKey", {{"rule_files"}}, {0}, "rule_files:\n  - a.yml\nscrape_configs: []\n",
     "rule_files:\nscrape_configs: []\n"},
    {"ItemsAtColumnZero", {{"remote_write"}}, {0}, "remote_write:\n- url: a\n  name: tavi\n- url: b\nglobal: {}\n",
     "remote_write:\n- url: b\nglobal: {}\n"},
    {"AMapEntry", {{"global"}, {"external_labels", false, true}}, {1},
     "global:\n  external_labels:\n    site: a\n    tavi_shard: \"2\"\n  scrape_interval: 15s\n",
     "global:\n  external_labels:\n    site: a\n  scrape_interval: 15s\n"},
    {"TheRootListWithoutAFinalNewline", {}, {1},
     "- targets: ['a:1']\n  labels:\n    job: own\n- targets: [\"b:1\"]\n  labels:\n    job: \"node_2\"",
     "- targets: ['a:1']\n  labels:\n    job: own\n"},
    {"CrlfLineEnds", {}, {0}, "- targets: [a]\r\n- targets: [b]\r\n", "- targets: [b]\r\n"},
    {"AFlowListIsRefused", {{"scrape_configs"}}, {0}, "scrape_configs: [{job_name: a}]\n", "", "not a block list"},
    {"AnItemAfterItsKeyOnTheSameLine", {{"a", false, true}}, {0}, "a: {b: 1}\n", "", "not a block map"},
    {"AKeySetTwice", {{"a"}}, {0}, "a:\n  - x\na:\n  - y\n", "", "set twice"},
    // The kept blank line of the block scalar stays, a blank line before the next item.
    {"AKeptBlockScalarEndsTheItem", {}, {0}, "- targets: [a]\n  labels:\n    note: |+\n      x\n\n- targets: [b]\n",
     "\n- targets: [b]\n"},
};

class CutItemsTest : public testing::TestWithParam<CutCase> {};

TEST_P(CutItemsTest, OnlyTheItemsLinesGo) {
  const CutCase& c = GetParam();
  const auto root = Parse(c.before);
  ASSERT_TRUE(platform::Ok(root));
  const auto after = CutItems(*root, c.before, c.path, c.indices);
  if (c.after.empty()) {
    ASSERT_FALSE(after) << *after;
    EXPECT_NE(after.error().Why.find(c.error), std::string::npos) << after.error().Why;
    return;
  }
  ASSERT_TRUE(platform::Ok(after));
  EXPECT_EQ(*after, c.after);
}

INSTANTIATE_TEST_SUITE_P(Layouts, CutItemsTest, testing::ValuesIn(kCutCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace

}  // namespace prometheus
