#include "src/option_checks.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>

#include "src/prometheus/option_checks.h"
#include "testing/memory_disk.h"
#include "src/exit_codes.h"
#include "testing/results.h"

namespace {
using platform::Ok;

using Strings = std::vector<std::string>;
using namespace std::chrono_literals;

TEST(LogLevelName, LevelsMatchIgnoringCaseAndNothingElseIsALevel) {
  const std::pair<std::string, std::optional<std::string>> cases[] = {
      {"info", "info"},   {"ERROR", "error"},   {"Trace", "trace"}, {"DebugExt", "debugext"},
      {"skip", "skip"},   {"verbose", std::nullopt}, {"", std::nullopt}, {"info ", std::nullopt},
      {"notset", std::nullopt},
  };
  for (const auto& [value, want] : cases) EXPECT_EQ(LogLevelName(value), want) << value;
  EXPECT_EQ(LogLevelList(), "error, warn, info, debug, debugext, trace, skip");
}

// A section's name, a list of names, or section letters only; anything else is refused, since
// read by its letters a near-miss would select the sections of every other letter it holds
// ("node_exporter" holds a p, "grafana-server" an n).
TEST(SelectedSections, NamesListsOrLettersAndNothingElse) {
  const std::pair<std::string, std::optional<Strings>> cases[] = {
      // words, alone or listed, in any case
      {"node-exporter", Strings{"node-exporter"}},
      {"prometheus", Strings{"prometheus"}},
      {"grafana", Strings{"grafana"}},
      {"GRAFANA", Strings{"grafana"}},
      {"Node-Exporter", Strings{"node-exporter"}},
      {"node-exporter,grafana", Strings{"node-exporter", "grafana"}},
      {"prometheus, grafana", Strings{"prometheus", "grafana"}},
      {"grafana,", Strings{"grafana"}},
      // letters only, in gate order whatever order they come in
      {"npg", Strings{"node-exporter", "prometheus", "grafana"}},
      {"n", Strings{"node-exporter"}},
      {"PG", Strings{"prometheus", "grafana"}},
      {"gN", Strings{"node-exporter", "grafana"}},
      {"nn", Strings{"node-exporter"}},
      {"", Strings{}},
      // near-misses and everything else
      {"node_exporter", std::nullopt},
      {"prometheus-node-exporter", std::nullopt},
      {"node-exporter.service", std::nullopt},
      {"grafana-server", std::nullopt},
      {"nodeexporter", std::nullopt},
      {"node", std::nullopt},
      {"prom", std::nullopt},
      {"node-exporter,gra", std::nullopt},
      {"n,p", std::nullopt},
      {",", std::nullopt},
      {" n", std::nullopt},
      {"x", std::nullopt},
      {"1", std::nullopt},
  };
  for (const auto& [value, want] : cases) {
    SCOPED_TRACE("\"" + value + "\"");
    const auto got = SelectedSections("u", value);
    ASSERT_EQ(got.has_value(), want.has_value());
    if (want) {
      EXPECT_EQ(*got, *want);
      continue;
    }
    EXPECT_EQ(ExitCodeOf(got.error().Kind), ExitCode::BadUsage);
    EXPECT_EQ(got.error().Message(), "not a section selection: -u");
    EXPECT_EQ(got.error().Why, "\"" + value +
                                   "\" (a section name (node-exporter, prometheus, grafana), a comma-separated "
                                   "list of them, or section letters such as npg)");
  }
}

TEST(CheckSectionModes, ConfigureWinsOverUnconfigure) {
  const auto both = CheckSectionModes("grafana", "g");
  ASSERT_TRUE(both);
  EXPECT_EQ(both->Of("grafana"), Mode::Configure);
  EXPECT_EQ(both->Of("node-exporter"), std::nullopt);
  const auto split = CheckSectionModes("node-exporter", "prometheus");
  ASSERT_TRUE(split);
  EXPECT_EQ(split->Of("node-exporter"), Mode::Configure);
  EXPECT_EQ(split->Of("prometheus"), Mode::Unconfigure);
  EXPECT_EQ(split->Of("grafana"), std::nullopt);
  const auto bad = CheckSectionModes("n", "node_exporter");
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error().Message(), "not a section selection: -u");
}

// Every option is checked in one place, every refusal the same way: exit 2, the option and the
// value named, and what the option takes.
TEST(CheckOptions, EveryRefusalNamesTheOptionTheValueAndWhatItTakes) {
  struct Case {
    const char* name;
    std::function<void(TOptions&)> set;
    std::string message, err;
  };
  const Case cases[] = {
      {"level", [](TOptions& o) { o.LogLevel = "verbose"; }, "not a log level: -ll",
       "\"verbose\" (one of: error, warn, info, debug, debugext, trace, skip)"},
      {"wait", [](TOptions& o) { o.Wait = "soon"; }, "not a length of time: -wait", "\"soon\" (such as 10s or 500ms)"},
      {"settle", [](TOptions& o) { o.Settle = "-1s"; }, "not a length of time: -settle",
       "\"-1s\" (such as 10s or 500ms)"},
      {"configure", [](TOptions& o) { o.Configure = "node_exporter"; }, "not a section selection: -c", ""},
      {"unconfigure", [](TOptions& o) { o.Unconfigure = "grafana-server"; }, "not a section selection: -u", ""},
      {"scan target",
       [](TOptions& o) {
         o.Configure = "p";
         o.Prometheus.Network = "-iL";
       },
       "not a scan target: -n", "\"-iL\""},
      {"port",
       [](TOptions& o) {
         o.Configure = "npg";
         o.Prometheus.Network = "10.0.0.0/24";
         o.Prometheus.Port = "0";
       },
       "not a port from 1 to 65535: -p", "\"0\""},
      {"report form", [](TOptions& o) { o.Output = "json"; }, "goes only with -status: -o", "\"json\""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    platform::TMemoryDisk disk;
    TOptions options;
    c.set(options);
    const platform::TResult<TRunPlan> plan = CheckOptions(options, disk);
    ASSERT_FALSE(plan);
    EXPECT_EQ(ExitCodeOf(plan.error().Kind), ExitCode::BadUsage);
    EXPECT_EQ(plan.error().Message(), c.message);
    if (!c.err.empty()) {
      EXPECT_EQ(plan.error().Why, c.err);
    }
  }
}

// -status reads only: with an option that changes something it is refused the same way, and -o
// belongs to it.
TEST(CheckStatusOptions, ReportFormsAndNothingThatChanges) {
  struct Case {
    const char* name;
    std::function<void(TOptions&)> set;
    std::string message, err;  // no message: accepted
  };
  const Case cases[] = {
      {"plain", [](TOptions& o) { o.Status = true; }, "", ""},
      {"json", [](TOptions& o) { o.Status = true, o.Output = "json"; }, "", ""},
      {"no -status at all", [](TOptions&) {}, "", ""},
      {"form", [](TOptions& o) { o.Status = true, o.Output = "yaml"; }, "not a report form: -o", "\"yaml\" (text or json)"},
      {"-o without -status", [](TOptions& o) { o.Output = "json"; }, "goes only with -status: -o", "\"json\""},
      {"form without -status", [](TOptions& o) { o.Output = "-c"; }, "not a report form: -o", "\"-c\" (text or json)"},
      {"-c", [](TOptions& o) { o.Status = true, o.Configure = "n"; }, "not with -status, which changes nothing: -c", "\"n\""},
      {"-u", [](TOptions& o) { o.Status = true, o.Unconfigure = "g"; }, "not with -status, which changes nothing: -u", "\"g\""},
      {"-diff", [](TOptions& o) { o.Status = true, o.Diff = true; }, "not with -status, which changes nothing: -diff", "\"true\""},
      {"port", [](TOptions& o) { o.Status = true, o.Prometheus.Port = "-1"; }, "not a port from 1 to 65535: -p", "\"-1\""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TOptions options;
    c.set(options);
    const platform::TResult<> refused = CheckStatusOptions(options);
    if (c.message.empty()) {
      EXPECT_TRUE(Ok(refused));
      continue;
    }
    ASSERT_FALSE(refused);
    EXPECT_EQ(ExitCodeOf(refused.error().Kind), ExitCode::BadUsage);
    EXPECT_EQ(refused.error().Message(), c.message);
    EXPECT_EQ(refused.error().Why, c.err);
  }
}

TEST(CheckOptions, CheckedValuesForTheRun) {
  platform::TMemoryDisk disk;
  TOptions options;
  options.LogLevel = "TRACE";
  options.Configure = "pg";
  options.Unconfigure = "n";
  options.Prometheus.Network = " 10.0.0.0/24 ";
  options.Prometheus.Port = "09100";
  options.Diff = true;
  options.Wait = "1.5s";
  options.Settle = "500ms";
  const platform::TResult<TRunPlan> plan = CheckOptions(options, disk);
  ASSERT_TRUE(plan) << plan.error().Message();
  EXPECT_EQ(plan->LogLevel, "trace");
  EXPECT_EQ(plan->Timing.Timeout, 1500ms);
  EXPECT_EQ(plan->Timing.Settle, 500ms);
  // The sections in run order, whatever order the options name them in.
  Strings order;
  for (const TPlannedSection& planned : plan->Sections) order.emplace_back(planned.Entry->Name);
  EXPECT_EQ(order, (Strings{"node-exporter", "prometheus", "grafana"}));
  EXPECT_EQ(plan->Find("node-exporter")->As, Mode::Unconfigure);
  EXPECT_EQ(plan->Find("prometheus")->As, Mode::Configure);
  EXPECT_EQ(plan->Find("grafana")->As, Mode::Configure);
  const auto& scan = std::any_cast<const prometheus::TSettings&>(plan->Find("prometheus")->Settings).Scan;
  EXPECT_EQ(scan.Targets, Strings{"10.0.0.0/24"});
  EXPECT_EQ(scan.Port, 9100);
  EXPECT_TRUE(plan->Diff);
}

// Scan settings matter only where Prometheus configures: unconfigure neither reads the -f file
// nor minds a port it never uses.
TEST(CheckOptions, ScanSettingsOnlyWherePrometheusConfigures) {
  platform::TMemoryDisk disk;
  disk.Fail("read", "/etc/tavi/targets");
  TOptions options;
  options.Configure = "ng";
  options.Unconfigure = "p";
  options.Prometheus.Network = "-iL";
  options.Prometheus.Port = "x";
  options.Prometheus.SettingsFile = "/etc/tavi/targets";
  const platform::TResult<TRunPlan> plan = CheckOptions(options, disk);
  ASSERT_TRUE(plan) << plan.error().Message();
  ASSERT_NE(plan->Find("prometheus"), nullptr);
  EXPECT_EQ(plan->Find("prometheus")->As, Mode::Unconfigure);
  EXPECT_TRUE(std::any_cast<const prometheus::TSettings&>(plan->Find("prometheus")->Settings).Scan.Targets.empty());
}

}  // namespace
