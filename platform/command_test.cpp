#include "platform/command.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace platform {
namespace {

// A command is shown as the shell line an administrator could type: plain words bare, paths and
// anything with a blank or a sign quoted, so that the line reads back as the same arguments.
TEST(Shown, EachArgumentBareWhereItNeedsNoQuoting) {
  const std::pair<TCommand, std::string> cases[] = {
      {{{"systemctl", "restart", "prometheus"}}, "systemctl restart prometheus"},
      {{{"systemctl", "enable", "timer@getmetrics.timer"}}, "systemctl enable timer@getmetrics.timer"},
      {{{"systemctl", "daemon-reload"}}, "systemctl daemon-reload"},
      {{{"chmod", "0644", "/etc/prometheus/tavi-monitoring.rules.yml"}},
       "chmod 0644 '/etc/prometheus/tavi-monitoring.rules.yml'"},
      {{{"chown", "-R", "grafana:", "/var/lib/grafana"}}, "chown -R grafana: '/var/lib/grafana'"},
      {{{"chown", "-R", "grafana:", "/srv/it's here"}}, "chown -R grafana: '/srv/it'\\''s here'"},
      {{{"curl", "--noproxy", "*", ""}}, "curl --noproxy '*' ''"},
      {{{"nmap", "10.0.0.0/24; touch x"}}, "nmap '10.0.0.0/24; touch x'"},
      {{{"promtool", "check", "config", "/etc/p.yml"}, true}, "promtool check config '/etc/p.yml' 2>&1"},
      {{{"diff", "-u", "a", "b"}, false, "/tmp/d/out"}, "diff -u a b >'/tmp/d/out'"},
  };
  for (const auto& [command, line] : cases) EXPECT_EQ(Shown(command), line);
}

// What a command did, as a step's result: its output, or why it failed, with a tool's own words
// as details only where its error output joined its output.
TEST(ResultOf, OutputOrWhyWithTheWordsOfATool) {
  const TCommand plain{{"nmap"}};
  const TCommand tool{{"promtool"}, true};
  EXPECT_EQ(ResultOf(plain, {"up", ""}).value_or("<failed>"), "up");
  const auto failed = ResultOf(plain, {"progress\nlines", "exit status 1"});
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().Text(), "exit status 1");
  EXPECT_EQ(failed.error().Kind, ErrorKind::Command);
  EXPECT_TRUE(failed.error().Details.empty());
  const auto refused = ResultOf(tool, {"Checking x\n\n  FAILED: bad", "exit status 1"});
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().Details, (std::vector<std::string>{"Checking x", "  FAILED: bad"}));
}

}  // namespace
}  // namespace platform
