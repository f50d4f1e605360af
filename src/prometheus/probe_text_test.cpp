#include "src/prometheus/probe_text.h"

#include <gtest/gtest.h>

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

TEST(ProbeCommand, TargetIsOneInertWord) {
  EXPECT_EQ(ProbeCommand("10.0.0.5:9100"), "curl --noproxy '*' --silent '10.0.0.5:9100/metrics' --max-time 1");
  EXPECT_EQ(ProbeCommand("10.0.0.5:9100 $(reboot)"), "curl --noproxy '*' --silent '10.0.0.5:9100 $(reboot)/metrics' --max-time 1");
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
