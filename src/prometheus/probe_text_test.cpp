#include "src/prometheus/probe_text.h"

#include <gtest/gtest.h>

#include <optional>

namespace prometheus {

namespace {

struct BlackCase {
  std::string list;
  std::string address;
  bool listed;
};

TEST(BlackListed, WholeAddressesOnly) {
  const std::vector<BlackCase> cases = {
      {"192.168.1.10\n", "192.168.1.10", true},
      {"192.168.1.10\n", "192.168.1.1", false},
      {"192.168.1.1\n", "192.168.1.10", false},
      {"192.168.1.1\n", "92.168.1.1", false},
      {"10.0.0.5\n", "10.0.0.5", true},
      {"10.0.0.5", "10.0.0.5", true},
      {"10x0x0x5\n", "10.0.0.5", false},
      {"110.0.0.5\n", "10.0.0.5", false},
      {"10.0.0.5.7\n", "10.0.0.5", false},
      {"# retired: 10.0.0.5.\n", "10.0.0.5", true},
      {"10.0.0.4, 10.0.0.5 10.0.0.6\n", "10.0.0.5", true},
      {"10.0.0.5:9100\n", "10.0.0.5", true},
      {"", "10.0.0.5", false},
  };
  for (const auto& c : cases) EXPECT_EQ(BlackListed(c.list, c.address), c.listed) << c.list << " / " << c.address;
}

// The list is curl's settings file: a value cannot end its quotes early or start an option.
TEST(ProbeList, OneQuotedUrlAndOutputPerTarget) {
  EXPECT_EQ(ProbeList({MetricsUrl("10.0.0.5:9100"), MetricsUrl("10.0.0.7:9100")}),
            "url = \"http://10.0.0.5:9100/metrics\"\noutput = \"/dev/null\"\n"
            "url = \"http://10.0.0.7:9100/metrics\"\noutput = \"/dev/null\"\n");
  EXPECT_EQ(ProbeList({"a\"\noutput = /etc/x\\"}), "url = \"a\\\"\\noutput = /etc/x\\\\\"\noutput = \"/dev/null\"\n");
  EXPECT_EQ(ProbeList({}), "");
  const platform::TCommand probe = curl::Probe("/tmp/tmp.a'b");
  EXPECT_EQ(probe.Argv, (std::vector<std::string>{"curl", "--parallel", "--parallel-immediate", "--parallel-max", "64",
                                                  "--noproxy", "*", "--silent", "--no-progress-meter", "--max-time",
                                                  "1", "--write-out", "%{stderr}%{exitcode} %{url}\\n", "--config",
                                                  "/tmp/tmp.a'b"}));
  EXPECT_TRUE(probe.JoinErrors);
}

// What curl writes per transfer, and what else may come on its output (its own complaints).
TEST(ProbeAnswer, ExitCodeAndUrl) {
  struct Case {
    std::string line;
    std::optional<int> code;
    std::string url;
  };
  const std::vector<Case> cases = {
      {"0 http://10.0.0.5:9100/metrics", 0, "http://10.0.0.5:9100/metrics"},
      {"28 http://10.0.0.40:9100/metrics", 28, "http://10.0.0.40:9100/metrics"},
      {"7 http://10.0.0.20:9100/metrics", 7, "http://10.0.0.20:9100/metrics"},
      {"curl: option --parallel-max: is unknown", std::nullopt, ""},
      {"bash: line 1: curl: command not found", std::nullopt, ""},
      {"0 ", std::nullopt, ""},
      {"", std::nullopt, ""},
  };
  for (const Case& c : cases) {
    const auto answer = ProbeAnswer(c.line);
    ASSERT_EQ(answer.has_value(), c.code.has_value()) << c.line;
    if (!answer) continue;
    EXPECT_EQ(answer->ExitCode, *c.code) << c.line;
    EXPECT_EQ(answer->Url, c.url) << c.line;
  }
}

TEST(JobNameFor, LastNumberUnlessTaken) {
  EXPECT_EQ(JobNameFor("10.0.0.5", {}), "node_5");
  EXPECT_EQ(JobNameFor("10.0.1.5", {"node_5"}), "node_10_0_1_5");
  EXPECT_EQ(JobNameFor("10.0.0.1", {"node_12", "node_10"}), "node_1");
  EXPECT_EQ(JobNameFor("10.0.1.5", {"node_5", "node_10_0_1_5"}), "node_10_0_1_5_2");
  EXPECT_EQ(JobNameFor("10.0.1.5", {"node_5", "node_10_0_1_5", "node_10_0_1_5_2"}), "node_10_0_1_5_3");
}

}  // namespace

}  // namespace prometheus
