#include "src/prometheus/rule_files.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "src/prometheus/config_text.h"
#include "src/prometheus/paths.h"
#include "testing/memory_disk.h"
#include "testing/results.h"

namespace prometheus {
namespace {

using Strings = std::vector<std::string>;
using platform::FailureText;

// Every spelling Prometheus reads as the tool's rule file, and some it does not.
TEST(RuleFiles, EntriesLoadTheRuleFileAsPrometheusResolvesThem) {
  const std::pair<const char*, bool> cases[] = {
      {"/etc/prometheus/tavi-monitoring.rules.yml", true},
      {"tavi-monitoring.rules.yml", true},
      {"./tavi-monitoring.rules.yml", true},
      {"//etc//prometheus//tavi-monitoring.rules.yml", true},
      {"../prometheus/tavi-monitoring.rules.yml", true},
      {"/etc/prometheus/./sub/../tavi-monitoring.rules.yml", true},
      {"/etc/prometheus/*.rules.yml", true},
      {"*.yml", true},
      {"/etc/prom*/tavi-monitoring.rules.y?l", true},
      {"/etc/*/[st]avi-monitoring.rules.yml", true},
      {"rules/*.yml", false},
      {"/etc/prometheus/*.rules.yaml", false},
      {"/etc/prometheus/[", false},  // malformed: Prometheus loads nothing by it
      {"tavi-monitoring.rules.yml.bak", false},
  };
  for (const auto& [entry, loads] : cases) EXPECT_EQ(LoadsRuleFile(entry, kRuleFile), loads) << entry;
}

// No entry may load the configuration itself or a file staged beside one of the tool's files:
// promtool would read them as rules.
TEST(RuleFiles, EntriesThatWouldLoadAnotherFileOfTheToolAreRefused) {
  const std::pair<const char*, std::string> cases[] = {
      {"/etc/prometheus/*.rules.yml", ""},
      {"tavi-monitoring.rules.yml", ""},
      {"/etc/prometheus/own/*", ""},
      {"/etc/prometheus/*", "/etc/prometheus/prometheus.yml"},
      {"*.yml", "/etc/prometheus/prometheus.yml"},
      {"prometheus.yml", "/etc/prometheus/prometheus.yml"},
      {".*", "/etc/prometheus/.prometheus.yml.*.tmp, which a run stages beside /etc/prometheus/prometheus.yml"},
      {"/etc/prometheus/*.tmp", "/etc/prometheus/.prometheus.yml.*.tmp"},
      {"*.rules.yml*", "/etc/prometheus/.tavi-monitoring.rules.yml.*.tmp"},
      {"/etc/prometheus/.prometheus.yml.[0-9a-f]*", "/etc/prometheus/.prometheus.yml.*.tmp"},
  };
  for (const auto& [entry, named] : cases) {
    SCOPED_TRACE(entry);
    const std::string failure = FailureText(CheckRuleFilesLoadNoOtherFile({"own.rules.yml", entry}));
    if (named.empty()) {
      EXPECT_EQ(failure, "");
    } else {
      EXPECT_TRUE(failure.starts_with("making file: /etc/prometheus/prometheus.yml: the rule_files entry \"" +
                                      std::string(entry) + "\" would load " + named))
          << failure;
    }
  }
}

// promtool reads the staged rule file instead of the one it replaces, whatever names it, and
// every other file a pattern loads, each as a pattern of its own.
TEST(RuleFiles, TheCheckReadsTheStagedFileInsteadOfTheOld) {
  platform::TMemoryDisk disk;
  disk.Put(kRuleFile, "groups: [broken");
  disk.Put("/etc/prometheus/own.rules.yml", "groups: []\n");
  disk.Put("/etc/prometheus/odd[1].rules.yml", "groups: []\n");
  disk.Put("/etc/other/x.rules.yml", "groups: []\n");
  const std::string staged = "/etc/prometheus/.tavi-monitoring.rules.yml.1.tmp";
  struct Case {
    Strings entries, checked;
  };
  const Case cases[] = {
      {{"./tavi-monitoring.rules.yml", "mine.yml"}, {staged, "mine.yml"}},
      {{"mine.yml", "//etc//prometheus/tavi-monitoring.rules.yml", "tavi-monitoring.rules.yml"}, {"mine.yml", staged}},
      {{"/etc/prometheus/*.rules.yml"},
       {staged, "/etc/prometheus/odd\\[1].rules.yml", "/etc/prometheus/own.rules.yml"}},
      {{"/etc/*/*.rules.yml"},
       {staged, "/etc/other/x.rules.yml", "/etc/prometheus/odd\\[1].rules.yml", "/etc/prometheus/own.rules.yml"}},
      {{"own.rules.yml", "*.rules.yml"}, {"own.rules.yml", staged, "/etc/prometheus/odd\\[1].rules.yml",
                                          "/etc/prometheus/own.rules.yml"}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(RuleFilesForCheck(disk, c.entries, staged), c.checked);
  }
}

// The copy for the check: rule_files' lines written anew, every other byte as it was.
TEST(WithRuleFiles, ReplacesTheValueAndKeepsTheRest) {
  // The lines up to the next key go, blank ones and comments among them.
  const std::string tail = "scrape_configs:\n  - job_name: \"p\"\n";
  const std::pair<std::string, std::string> cases[] = {
      {"global:\n  x: 1\nrule_files:\n  - a.yml # mine\n\n  - '*.yml'\n\n" + tail,
       "global:\n  x: 1\nrule_files: [\"/s\", \"q\\\"\\\\\"]\n" + tail},
      {"rule_files: ['*.yml']\n# next\n" + tail, "rule_files: [\"/s\", \"q\\\"\\\\\"]\n" + tail},
      {"scrape_configs: []\nrule_files:\n  - x\n...\n", "scrape_configs: []\nrule_files: [\"/s\", \"q\\\"\\\\\"]\n...\n"},
  };
  for (const auto& [config, checked] : cases) {
    const auto out = WithRuleFiles(config, {"/s", "q\"\\"});
    ASSERT_TRUE(platform::Ok(out)) << config;
    EXPECT_EQ(*out, checked);
  }
  for (const char* refused : {"{rule_files: [a], scrape_configs: []}\n", "global: {}\n",
                               "--- rule_files: [a]\n"}) {
    EXPECT_NE(FailureText(WithRuleFiles(refused, {"/s"})), "") << refused;
  }
}

}  // namespace
}  // namespace prometheus
