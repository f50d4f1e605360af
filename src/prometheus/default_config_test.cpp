#include "src/prometheus/default_config.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>

#include "src/prometheus/config_text.h"

namespace prometheus {

namespace {

TEST(DefaultConfig, ScrapesOnlyPrometheusAndEndsWithItsTargets) {
  const std::string& text = DefaultConfig();
  EXPECT_EQ(text.front(), '\n');
  EXPECT_TRUE(text.ends_with("    static_configs:\n      - targets: [\"localhost:9090\"]\n"));
  EXPECT_EQ(JobNames(text).value_or(std::set<std::string>{}), (std::set<std::string>{"prometheus"}));
  EXPECT_EQ(ScrapeTargets(text).value_or(std::set<std::string>{}), (std::set<std::string>{"127.0.0.1:9090"}));
  // No commented example may leak in as a setting, and the blocks come in their order.
  size_t global = text.find("\nglobal:\n"), alerting = text.find("\nalerting:\n"),
         rules = text.find("\nrule_files:\n"), scrape = text.find("\nscrape_configs:\n");
  ASSERT_NE(global, std::string::npos);
  EXPECT_LT(global, alerting);
  EXPECT_LT(alerting, rules);
  EXPECT_LT(rules, scrape);
  for (const char* comment : {"# my global config", "# - alertmanager:9093", "# - \"first_rules.yml\"",
                              "# - \"second_rules.yml\"", "# metrics_path defaults to '/metrics'",
                              "# scheme defaults to 'http'", "job=<job_name>", "(10s)"}) {
    EXPECT_NE(text.find(comment), std::string::npos) << comment;
  }
}

TEST(DefaultConfig, PrometheusAcceptsItAlsoWithJobsAppended) {
  if (system("command -v promtool >/dev/null 2>&1") != 0) GTEST_SKIP() << "promtool is not installed";
  char dir[] = "/tmp/default_config_test.XXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  std::string file = std::string(dir) + "/prometheus.yml";
  std::string written = DefaultConfig() + "\n";  // as the file writer leaves it
  std::ofstream(file) << written;
  EXPECT_EQ(system(("promtool check config " + file + " >/dev/null 2>&1").c_str()), 0);
  const std::string extended = InsertJobEntries(written, {JobEntry("node_5", "10.0.0.5:9100")}).value_or("<failed>");
  EXPECT_EQ(extended, written + JobEntry("node_5", "10.0.0.5:9100") + "\n");
  std::ofstream(file) << extended;
  EXPECT_EQ(system(("promtool check config " + file + " >/dev/null 2>&1").c_str()), 0);
  unlink(file.c_str());
  rmdir(dir);
}

}  // namespace

}  // namespace prometheus
