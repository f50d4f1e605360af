#include "src/option_checks.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>

#include "testing/memory_disk.h"

namespace {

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
    EXPECT_EQ(got.error().Code, ExitCode::BadUsage);
    EXPECT_EQ(got.error().Message, "not a section selection: -u");
    EXPECT_EQ(got.error().Err, "\"" + value +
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
  EXPECT_EQ(bad.error().Message, "not a section selection: -u");
}

TEST(IsScanTarget, AddressesNetworksRangesAndNamesButNoOptions) {
  const std::pair<const char*, bool> cases[] = {
      {"10.0.0.7", true},
      {"10.0.0.0/24", true},
      {"0.0.0.0/0", true},
      {"192.168.1-3.1,5,7", true},
      {"10.0.0.*", true},
      {"10.0.0.-20", true},
      {"10.0.0.200-", true},
      {"localhost", true},
      {"node-7.lan", true},
      {"scanme.example.org/30", true},
      {"host_1.corp.", true},
      {"-oN=/etc/prometheus/prometheus.yml", false},
      {"-iL", false},
      {"--script=x", false},
      {"-", false},
      {"", false},
      {"10.0.0.256", false},
      {"10.0.0.0/33", false},
      {"10.0.0.0/", false},
      {"10.0.0", false},
      {"10.0.0.1.2", false},
      {"10.0.0.1-300", false},
      {"10.0-1.0.0/24", false},
      {"10.0.0.0/24 -p 22", false},
      {"10.0.0.0/24;reboot", false},
      {"host name", false},
      {"-host", false},
      {"host-", false},
      {"a..b", false},
      {"::1", false},
      {"$(reboot)", false},
  };
  for (const auto& [target, want] : cases) EXPECT_EQ(IsScanTarget(target), want) << target;
}

// A port is a number: leading zeros do not make another port.
TEST(ParsePort, OnePortFrom1To65535AsANumber) {
  const std::pair<const char*, std::optional<uint16_t>> cases[] = {
      {"9100", 9100},          {"1", 1},                {"65535", 65535},        {"09100", 9100},
      {"0009100", 9100},       {"00001", 1},            {"0", std::nullopt},     {"000", std::nullopt},
      {"65536", std::nullopt}, {"9100,22", std::nullopt}, {"", std::nullopt},    {"-1", std::nullopt},
      {"+9100", std::nullopt}, {" 9100", std::nullopt}, {"91OO", std::nullopt},  {"999999", std::nullopt},
      {"99999999999999999999999", std::nullopt},
  };
  for (const auto& [port, want] : cases) EXPECT_EQ(ParsePort(port), want) << port;
}

struct ScanCase {
  const char* name;
  std::string network, port, fileText;  // fileText: the -f file, when set
  int exitCode;                          // 0: accepted
  std::string message, err;
  Strings targets;  // when accepted
  uint16_t number = 9100;
};

TEST(CheckScanOptions, EveryTargetAndThePortBeforeAnySection) {
  const ScanCase cases[] = {
      {"network", "10.0.0.0/24", "9100", "", 0, "", "", {"10.0.0.0/24"}},
      {"port with a leading zero", "10.0.0.0/24", "09100", "", 0, "", "", {"10.0.0.0/24"}, 9100},
      {"empty network: nothing to scan", "", "9100", "", 0, "", "", {}},
      {"option as network", "-oN=/etc/x", "9100", "", 2, "not a scan target: -n", "\"-oN=/etc/x\"", {}},
      {"port list", "10.0.0.0/24", "9100,22", "", 2, "not a port from 1 to 65535: -p", "\"9100,22\"", {}},
      {"file with comments and blank lines", "", "9100", "# office\n\n10.0.0.0/24\n  \n  # lab\nnode-1\n", 0, "", "",
       {"10.0.0.0/24", "node-1"}},
      {"option in the file", "", "9100", "# office\n10.0.0.0/24\n-oN=/etc/x\n", 2,
       "not a scan target: /etc/tavi/targets:3", "\"-oN=/etc/x\"", {}},
      {"the file replaces -n", "-bad", "9100", "10.0.0.0/24\n", 0, "", "", {"10.0.0.0/24"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    platform::TMemoryDisk disk;
    TOptions options;
    options.Network = c.network;
    options.Port = c.port;
    if (!c.fileText.empty()) {
      options.SettingsFile = "/etc/tavi/targets";
      disk.Put(options.SettingsFile, c.fileText);
    }
    const TResult<TScanPlan> plan = CheckScanOptions(options, disk);
    if (c.exitCode == 0) {
      ASSERT_TRUE(plan) << plan.error().Message;
      EXPECT_EQ(plan->Targets, c.targets);
      EXPECT_EQ(plan->Port, c.number);
      continue;
    }
    ASSERT_FALSE(plan);
    EXPECT_EQ(static_cast<int>(plan.error().Code), c.exitCode);
    EXPECT_EQ(plan.error().Message, c.message);
    EXPECT_EQ(plan.error().Err, c.err);
  }
}

TEST(CheckScanOptions, MissingFileIsAReadFailure) {
  platform::TMemoryDisk disk;
  TOptions options;
  options.SettingsFile = "/etc/tavi/none";
  const TResult<TScanPlan> plan = CheckScanOptions(options, disk);
  ASSERT_FALSE(plan);
  EXPECT_EQ(plan.error().Code, ExitCode::ReadFile);
  EXPECT_EQ(plan.error().Message, "read file: /etc/tavi/none");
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
         o.Network = "-iL";
       },
       "not a scan target: -n", "\"-iL\""},
      {"port",
       [](TOptions& o) {
         o.Configure = "npg";
         o.Network = "10.0.0.0/24";
         o.Port = "0";
       },
       "not a port from 1 to 65535: -p", "\"0\""},
      {"report form", [](TOptions& o) { o.Output = "json"; }, "goes only with -status: -o", "\"json\""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    platform::TMemoryDisk disk;
    TOptions options;
    c.set(options);
    const TResult<TRunPlan> plan = CheckOptions(options, disk);
    ASSERT_FALSE(plan);
    EXPECT_EQ(plan.error().Code, ExitCode::BadUsage);
    EXPECT_EQ(plan.error().Message, c.message);
    if (!c.err.empty()) {
      EXPECT_EQ(plan.error().Err, c.err);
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
      {"port", [](TOptions& o) { o.Status = true, o.Port = "-1"; }, "not a port from 1 to 65535: -p", "\"-1\""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TOptions options;
    c.set(options);
    const TStatus refused = CheckStatusOptions(options);
    if (c.message.empty()) {
      EXPECT_FALSE(refused) << refused->Message;
      continue;
    }
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->Code, ExitCode::BadUsage);
    EXPECT_EQ(refused->Message, c.message);
    EXPECT_EQ(refused->Err, c.err);
  }
}

TEST(CheckOptions, CheckedValuesForTheRun) {
  platform::TMemoryDisk disk;
  TOptions options;
  options.LogLevel = "TRACE";
  options.Configure = "pg";
  options.Unconfigure = "n";
  options.Network = " 10.0.0.0/24 ";
  options.Port = "09100";
  options.Diff = true;
  options.Wait = "1.5s";
  options.Settle = "500ms";
  const TResult<TRunPlan> plan = CheckOptions(options, disk);
  ASSERT_TRUE(plan) << plan.error().Message;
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
  const auto& scan = std::any_cast<const TScanPlan&>(plan->Find("prometheus")->Settings);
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
  options.Network = "-iL";
  options.Port = "x";
  options.SettingsFile = "/etc/tavi/targets";
  const TResult<TRunPlan> plan = CheckOptions(options, disk);
  ASSERT_TRUE(plan) << plan.error().Message;
  ASSERT_NE(plan->Find("prometheus"), nullptr);
  EXPECT_EQ(plan->Find("prometheus")->As, Mode::Unconfigure);
  EXPECT_FALSE(plan->Find("prometheus")->Settings.has_value());
}

}  // namespace
