#include "src/prometheus/alertmanager_text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace prometheus {
namespace {

const std::string kDebian =
    "# Set the command-line arguments to pass to the server.\n"
    "# Due to shell escaping, to pass backslashes for regexes, you need to double\n"
    "ARGS=\"\"\n";

struct TCase {
  const char* name;
  std::string before;
  std::optional<std::string> after;  // nothing: left alone
  bool refused = false;
};

TEST(WithoutGossip, TurnsGossipOffOnlyWhereArgsSayNothingOfClustering) {
  const std::vector<TCase> cases = {
      {"DebianEmptyArgs", kDebian, kDebian.substr(0, kDebian.size() - 3) + "\"--cluster.listen-address=\"\n"},
      {"OwnArgsKept", "ARGS=\"--log.level=debug --web.listen-address=:9093\"\n",
       "ARGS=\"--log.level=debug --web.listen-address=:9093 --cluster.listen-address=\"\n"},
      {"SingleQuoted", "ARGS='--log.level=debug'\n", "ARGS=\"--log.level=debug --cluster.listen-address=\"\n"},
      {"PlainWord", "ARGS=--log.level=debug", "ARGS=\"--log.level=debug --cluster.listen-address=\""},
      {"NoArgsLine", "# nothing\n", "# nothing\nARGS=\"--cluster.listen-address=\"\n"},
      {"EmptyFile", "", "ARGS=\"--cluster.listen-address=\"\n"},
      // The shell takes the last assignment; an earlier one stays as written.
      {"LastAssignmentCounts", "ARGS=\"--cluster.peer=a:9094\"\nARGS=\"\"\n",
       "ARGS=\"--cluster.peer=a:9094\"\nARGS=\"--cluster.listen-address=\"\n"},
      {"ClusterConfigured", "ARGS=\"--cluster.peer=10.0.0.2:9094\"\n", std::nullopt},
      {"GossipOffAlready", "ARGS=\"--cluster.listen-address=\"\n", std::nullopt},
      {"CommentedClusterDoesNotCount", "#ARGS=\"--cluster.peer=x\"\nARGS=\"\"\n",
       "#ARGS=\"--cluster.peer=x\"\nARGS=\"--cluster.listen-address=\"\n"},
      {"Expansion", "ARGS=\"$EXTRA\"\n", std::nullopt, true},
      {"CommandSubstitution", "ARGS=\"`cat /etc/am.args`\"\n", std::nullopt, true},
      {"TwoWordsUnquoted", "ARGS=--a --b\n", std::nullopt, true},
  };
  for (const auto& c : cases) {
    const auto next = WithoutGossip(c.before);
    EXPECT_EQ(!next, c.refused) << c.name;
    EXPECT_EQ(next.value_or(std::nullopt), c.after) << c.name;
  }
}

}  // namespace
}  // namespace prometheus
