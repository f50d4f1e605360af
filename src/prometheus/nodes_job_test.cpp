#include "src/prometheus/nodes_job.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "src/prometheus/config_text.h"
#include "testing/results.h"

namespace prometheus {

bool operator==(const TStaticNode& a, const TStaticNode& b) { return a.Name == b.Name && a.Target == b.Target; }
void PrintTo(const TStaticNode& n, std::ostream* os) { *os << n.Name << " " << n.Target; }

namespace {

std::string Job(const std::string& name, const std::string& target) { return JobEntry(name, target) + "\n"; }

const std::string kHead = "global:\n  scrape_interval: 15s\n\nscrape_configs:\n";
const std::string kPrometheus = "  - job_name: \"prometheus\"\n    static_configs:\n      - targets: [\"localhost:9090\"]\n";
// Jobs that look like the tool's but are not only that: each stays byte for byte.
const std::string kStaying =
    "  - job_name: node_20\n    scrape_interval: 5s\n    static_configs:\n      - targets: ['10.0.0.20:9100']\n"
    "  - job_name: node_21\n    static_configs:\n      - targets: ['10.0.0.21:9100', '10.0.0.22:9100']\n"
    "  - job_name: node_23\n    static_configs:\n      - targets: ['10.0.0.23:9100']\n        labels: {rack: a}\n"
    "  - job_name: web\n    static_configs:\n      - targets: ['10.0.0.24:80']\n"
    "  - job_name: node_25\n    static_configs:\n      - targets: ['10.0.0.25:9100']\n      - targets: []\n";
const std::string kTail = "\nrule_files:\n  - \"x.yml\"\n";

TEST(WithNodesJob, TheStaticJobsOfEarlierRunsMoveAndEveryOtherStays) {
  // Hand-written forms of the tool's own: quoted or not, flow or block targets.
  const std::string config = kHead + kPrometheus + Job("node_5", "10.0.0.5:9100") + kStaying +
                             "  - job_name: node_10_0_1_5\n    static_configs:\n      - targets:\n"
                             "          - 10.0.1.5:9100\n" +
                             Job("node_7", "10.0.0.7:9100") + kTail;
  const auto next = WithNodesJob(config, std::nullopt);
  ASSERT_TRUE(platform::Ok(next));
  EXPECT_EQ(next->Moved, (std::vector<TStaticNode>{{"node_5", "10.0.0.5:9100"},
                                                   {"node_10_0_1_5", "10.0.1.5:9100"},
                                                   {"node_7", "10.0.0.7:9100"}}));
  EXPECT_EQ(next->Text, kHead + kPrometheus + kStaying + NodesJobEntry(std::nullopt) + "\n" + kTail);
}

TEST(WithNodesJob, TheToolsJobStaysUnlessAnotherShardIsAskedFor) {
  const std::optional<TShard> none;
  const TShard two{2, 3};
  const std::string plain = kHead + kPrometheus + NodesJobEntry(none) + "\n" + kTail;
  const std::string sharded = kHead + kPrometheus + NodesJobEntry(two) + "\n" + kTail;
  // A job edited by hand stays as it is while no shard is asked for.
  const std::string edited = kHead + kPrometheus + NodesJobEntry(none) + "\n    scrape_interval: 1m\n" + kTail;
  struct Case {
    const char* name;
    std::string before;
    std::optional<TShard> shard;
    std::string after;
  } cases[] = {
      {"no shard keeps the plain job", plain, none, plain},
      {"no shard keeps the shard", sharded, none, sharded},
      {"no shard keeps a hand edit", edited, none, edited},
      {"the same shard changes nothing", sharded, two, sharded},
      {"a shard replaces the plain job", plain, two, sharded},
      {"another shard replaces the job", sharded, TShard{1, 3},
       kHead + kPrometheus + NodesJobEntry(TShard{1, 3}) + "\n" + kTail},
      {"a shard replaces a hand edit", edited, two, sharded},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto next = WithNodesJob(c.before, c.shard);
    ASSERT_TRUE(platform::Ok(next));
    EXPECT_EQ(next->Text, c.after);
    EXPECT_TRUE(next->Moved.empty());
  }
}

TEST(NodesJobEntry, TheShardsRelabelling) {
  EXPECT_EQ(NodesJobEntry(TShard{3, 4}),
            "\n  - job_name: \"tavi-nodes\"\n    file_sd_configs:\n"
            "      - files: [\"/etc/prometheus/tavi-monitoring.targets.yml\"]\n        refresh_interval: 30s\n"
            "    relabel_configs:\n      - source_labels: [__address__]\n        modulus: 4\n"
            "        target_label: __tmp_hash\n        action: hashmod\n      - source_labels: [__tmp_hash]\n"
            "        regex: \"2\"\n        action: keep");
}

TEST(WithShardLabel, SetInExternalLabels) {
  const TShard two{2, 3};
  struct Case {
    const char* name;
    std::string before, after;
  } cases[] = {
      {"no global", "scrape_configs: []\n", "scrape_configs: []\n\nglobal:\n  external_labels:\n    tavi_shard: \"2\"\n"},
      {"global without labels", "global:\n  scrape_interval: 15s\nscrape_configs: []\n",
       "global:\n  scrape_interval: 15s\n  external_labels:\n    tavi_shard: \"2\"\nscrape_configs: []\n"},
      {"other labels stay", "global:\n  external_labels:\n      monitor: 'example'\nscrape_configs: []\n",
       "global:\n  external_labels:\n      monitor: 'example'\n      tavi_shard: \"2\"\nscrape_configs: []\n"},
      {"another shard", "global:\n  external_labels:\n    tavi_shard: \"1\"\n    site: a\n",
       "global:\n  external_labels:\n    site: a\n    tavi_shard: \"2\"\n"},
      {"the same shard", "global:\n  external_labels:\n    tavi_shard: 2\n", "global:\n  external_labels:\n    tavi_shard: 2\n"},
      {"empty flow labels", "global:\n  external_labels: {}\n", "global:\n  external_labels:\n    tavi_shard: \"2\"\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(WithShardLabel(c.before, two).value_or("<failed>"), c.after);
  }
  EXPECT_FALSE(WithShardLabel("global:\n  external_labels: {a: b}\n", two));
}

// Prometheus itself takes the job and the labels.
TEST(NodesJobEntry, PromtoolAcceptsTheJobAndTheLabel) {
  if (system("command -v promtool >/dev/null 2>&1") != 0) GTEST_SKIP() << "promtool is not installed";
  char dir[] = "/tmp/nodes_job_test.XXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  const std::string file = std::string(dir) + "/prometheus.yml";
  const auto labelled = WithShardLabel(kHead + kPrometheus + NodesJobEntry(TShard{2, 3}) + "\n", TShard{2, 3});
  ASSERT_TRUE(platform::Ok(labelled));
  std::ofstream(file) << *labelled;
  EXPECT_EQ(system(("promtool check config " + file + " >/dev/null 2>&1").c_str()), 0) << *labelled;
  unlink(file.c_str());
  rmdir(dir);
}

}  // namespace

}  // namespace prometheus
