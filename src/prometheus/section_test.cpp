#include "src/prometheus/section.h"

#include <gtest/gtest.h>
#include <re2/re2.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "platform/memory_disk.h"
#include "platform/recording_commands.h"
#include "src/prometheus/default_config.h"

namespace prometheus {
namespace {

using Strings = std::vector<std::string>;

const std::string kConfig = "/etc/prometheus/prometheus.yml";
const std::string kBlack = "/etc/prometheus/black.list";

// An administrator's configuration with one node already scraped.
const std::string kOwnConfig =
    "global:\n"
    "  scrape_interval: 15s\n"
    "\n"
    "scrape_configs:\n"
    "  - job_name: \"node_5\"\n"
    "    static_configs:\n"
    "      - targets: [\"10.0.0.5:9100\"]\n";

std::string Job(const std::string& name, const std::string& target) {
  return "\n  - job_name: \"" + name + "\"\n    static_configs:\n      - targets: [\"" + target + "\"]\n";
}

// The lookups of configure, before anything else runs.
const std::string kNmapLookup = "command -v 'nmap'";
const std::string kCurlLookup = "command -v 'curl'";

std::string Probe(const std::string& address) { return "curl --silent '" + address + ":9100/metrics' --max-time 1"; }

// A grepable nmap report naming each host up, as nmap writes it with -oG.
std::string Report(const Strings& up) {
  std::string text = "# Nmap 7.93 scan initiated as: nmap --open -oG x -p 9100\n";
  for (const std::string& host : up) {
    text += "Host: " + host + " ()\tStatus: Up\n";
    text += "Host: " + host + " ()\tPorts: 9100/open/tcp//jetdirect///\n";
  }
  return text + "# Nmap done -- 256 IP addresses (" + std::to_string(up.size()) + " hosts up) scanned\n";
}

// A Prometheus host whose scans find the hosts listed per target; nmap's report is written
// where the command line says, as nmap itself would.
struct THost {
  THost() {
    disk.Put(kConfig, kOwnConfig);
    commands.On("nmap ", [this](const std::string& command) {
      static const RE2 line(R"(nmap --open -oG '([^']*)' '([^']*)' -p '9100')");
      std::string file, target;
      if (!RE2::FullMatch(command, line, &file, &target)) return platform::TCommandResult{"", "unexpected nmap"};
      report = file;
      if (scanFails) return platform::TCommandResult{"", "exit status 1"};
      disk.Put(file, Report(found[target]));
      return platform::TCommandResult{};
    });
  }
  TStatus Run(Mode mode) { return PrometheusSection(mode, options, host); }
  std::string Scan(const std::string& target) const {
    return "nmap --open -oG '" + report + "' '" + target + "' -p '9100'";
  }

  platform::TMemoryDisk disk;
  platform::TRecordingCommands commands;
  platform::TPlatform host{disk, commands};
  TOptions options{.Network = "10.0.0.0/24", .Port = "9100"};
  std::map<std::string, Strings> found;
  bool scanFails = false;
  std::string report;  // the report file of the last scan
};

TEST(PrometheusSection, ConfigureAddsAJobForEachNewAnsweringHost) {
  THost h;
  h.disk.Put(kBlack, "# not ours\n10.0.0.8\n10.0.0.100\n");
  h.commands.Fail(Probe("10.0.0.9"));
  // 5 is scraped already, 8 is black-listed, 9 does not answer the probe.
  h.found["10.0.0.0/24"] = {"10.0.0.5", "10.0.0.7", "10.0.0.8", "10.0.0.9", "10.0.0.12"};
  ASSERT_EQ(h.Run(Mode::Configure), std::nullopt);

  EXPECT_EQ(h.commands.Commands(), (Strings{kNmapLookup, kCurlLookup, h.Scan("10.0.0.0/24"), Probe("10.0.0.7"),
                                            Probe("10.0.0.9"), Probe("10.0.0.12"), "systemctl restart prometheus"}));
  EXPECT_EQ(h.commands.Actions(), (Strings{"systemctl restart prometheus"}));
  EXPECT_EQ(h.disk.Get(kConfig), kOwnConfig + Job("node_7", "10.0.0.7:9100") + Job("node_12", "10.0.0.12:9100"));
  // The report is a temporary of the run, below /tmp; the run removes it.
  EXPECT_TRUE(h.report.starts_with("/tmp/")) << h.report;
}

TEST(PrometheusSection, SettingsFileTargetsAreScannedInTurn) {
  THost h;
  h.options.SettingsFile = "/etc/tavi/nodes";
  h.options.Network = "10.9.9.0/24";  // the file wins over -n
  h.disk.Put("/etc/tavi/nodes", "  10.0.0.0/24 \n\n\t10.1.0.0/24\n");
  h.found["10.0.0.0/24"] = {"10.0.0.7"};
  // 10.0.0.7 again: added once. 10.1.0.7 needs a name other than node_7.
  h.found["10.1.0.0/24"] = {"10.0.0.7", "10.1.0.7", "10.1.0.5"};
  ASSERT_EQ(h.Run(Mode::Configure), std::nullopt);

  EXPECT_EQ(h.commands.Commands(),
            (Strings{kNmapLookup, kCurlLookup, h.Scan("10.0.0.0/24"), h.Scan("10.1.0.0/24"), Probe("10.0.0.7"),
                     Probe("10.1.0.7"), Probe("10.1.0.5"), "systemctl restart prometheus"}));
  EXPECT_EQ(h.disk.Get(kConfig), kOwnConfig + Job("node_7", "10.0.0.7:9100") + Job("node_10_1_0_7", "10.1.0.7:9100") +
                                     Job("node_10_1_0_5", "10.1.0.5:9100"));
}

TEST(PrometheusSection, NothingFoundOrNothingToScanLeavesTheConfiguration) {
  for (const std::string& network : {std::string("10.0.0.0/24"), std::string(" ")}) {
    THost h;
    h.options.Network = network;
    ASSERT_EQ(h.Run(Mode::Configure), std::nullopt) << network;
    EXPECT_EQ(h.disk.Get(kConfig), kOwnConfig);
    EXPECT_EQ(h.disk.Changes(), Strings{});
    EXPECT_EQ(h.commands.Commands().back(), "systemctl restart prometheus");
  }
}

TEST(PrometheusSection, UnconfigureWritesTheDefaultConfiguration) {
  THost h;
  ASSERT_EQ(h.Run(Mode::Unconfigure), std::nullopt);
  EXPECT_EQ(h.disk.Get(kConfig), DefaultConfig() + "\n");
  // No scan: only the restart.
  EXPECT_EQ(h.commands.Commands(), (Strings{"systemctl restart prometheus"}));

  // Configure extends the default's scrape list after its last line.
  h.found["10.0.0.0/24"] = {"10.0.0.7"};
  ASSERT_EQ(h.Run(Mode::Configure), std::nullopt);
  EXPECT_EQ(h.disk.Get(kConfig), DefaultConfig() + "\n" + Job("node_7", "10.0.0.7:9100"));
}

struct FailureCase {
  const char* name;
  Mode mode;
  std::function<void(THost&)> breakHost;
  ExitCode code;
  std::string message;
  Strings commands;  // every command run, in order; {"SCAN"} stands for the scan of -n, {"LOOKUPS"} for
                     // the two lookups of configure
  std::string config;  // the configuration afterwards
};

class PrometheusFailures : public ::testing::TestWithParam<FailureCase> {};

TEST_P(PrometheusFailures, EndTheSectionWithTheirCode) {
  const FailureCase& c = GetParam();
  THost h;
  h.found["10.0.0.0/24"] = {"10.0.0.7"};
  c.breakHost(h);
  const TStatus status = h.Run(c.mode);
  ASSERT_TRUE(status.has_value());
  EXPECT_EQ(status->Code, c.code);
  EXPECT_EQ(status->Message, c.message);
  EXPECT_FALSE(status->Err.empty());
  Strings want;
  for (const std::string& command : c.commands) {
    if (command == "LOOKUPS") {
      want.insert(want.end(), {kNmapLookup, kCurlLookup});
    } else {
      want.push_back(command == "SCAN" ? h.Scan("10.0.0.0/24") : command);
    }
  }
  EXPECT_EQ(h.commands.Commands(), want);
  EXPECT_EQ(h.disk.Get(kConfig).value_or("(none)"), c.config);
}

const std::string kRestart = "systemctl restart prometheus";

INSTANTIATE_TEST_SUITE_P(
    Section, PrometheusFailures,
    ::testing::Values(
        // The settings file is read before anything is scanned.
        FailureCase{"SettingsFileMissing", Mode::Configure, [](THost& h) { h.options.SettingsFile = "/etc/tavi/none"; },
                    ExitCode::ReadFile, "read file: /etc/tavi/none", {"LOOKUPS"}, kOwnConfig},
        FailureCase{"ScanFails", Mode::Configure, [](THost& h) { h.scanFails = true; }, ExitCode::Command,
                    "exec nmap", {"LOOKUPS", "SCAN"}, kOwnConfig},
        // A missing program is named with its package before anything runs.
        FailureCase{"NmapMissing", Mode::Configure, [](THost& h) { h.commands.Fail(kNmapLookup); },
                    ExitCode::Command, "nmap is not installed (apt install nmap)", {kNmapLookup}, kOwnConfig},
        FailureCase{"CurlMissing", Mode::Configure, [](THost& h) { h.commands.Fail(kCurlLookup); },
                    ExitCode::Command, "curl is not installed (apt install curl)", {"LOOKUPS"}, kOwnConfig},
        // A lookup that could not run at all proves nothing missing: the scan reports its own failure.
        FailureCase{"LookupCannotRun", Mode::Configure,
                    [](THost& h) {
                      h.commands.On("command -v ", [](const std::string&) {
                        return platform::TCommandResult{"", "start /bin/bash: Resource temporarily unavailable"};
                      });
                      h.scanFails = true;
                    },
                    ExitCode::Command, "exec nmap", {"LOOKUPS", "SCAN"}, kOwnConfig},
        FailureCase{"ConfigurationMissing", Mode::Configure, [](THost& h) { h.disk.RemoveAll(kConfig); },
                    ExitCode::ReadFile, "read file: " + kConfig, {"LOOKUPS", "SCAN"}, "(none)"},
        FailureCase{"BlackListUnreadable", Mode::Configure,
                    [](THost& h) {
                      h.disk.Put(kBlack, "10.0.0.8\n");
                      h.disk.Fail("read", kBlack);
                    },
                    ExitCode::ReadFile, "read file: " + kBlack, {"LOOKUPS", "SCAN"}, kOwnConfig},
        // A scrape list that is not a block list cannot take an item without rewriting it.
        FailureCase{"ConfigurationNotExtensible", Mode::Configure,
                    [](THost& h) { h.disk.Put(kConfig, "scrape_configs: {}\n"); }, ExitCode::WriteFile,
                    "making file: " + kConfig, {"LOOKUPS", "SCAN", Probe("10.0.0.7")}, "scrape_configs: {}\n"},
        FailureCase{"ConfigurationNotWritten", Mode::Configure, [](THost& h) { h.disk.Fail("write", kConfig); },
                    ExitCode::WriteFile, "making file: " + kConfig, {"LOOKUPS", "SCAN", Probe("10.0.0.7")}, kOwnConfig},
        FailureCase{"DefaultNotWritten", Mode::Unconfigure, [](THost& h) { h.disk.Fail("write", kConfig); },
                    ExitCode::WriteFile, "making file: " + kConfig, {}, kOwnConfig},
        FailureCase{"ReportNotMade", Mode::Configure, [](THost& h) { h.disk.Fail("temp", "/tmp/tmp"); },
                    ExitCode::WriteFile, "making temp file: /tmp/tmp.*", {"LOOKUPS"}, kOwnConfig},
        // What was written stays: the restart is the last step.
        FailureCase{"RestartFails", Mode::Configure, [](THost& h) { h.commands.Fail(kRestart); }, ExitCode::Command,
                    "exec restart prometheus", {"LOOKUPS", "SCAN", Probe("10.0.0.7"), kRestart},
                    kOwnConfig + Job("node_7", "10.0.0.7:9100")},
        FailureCase{"RestartFailsOnUnconfigure", Mode::Unconfigure, [](THost& h) { h.commands.Fail(kRestart); },
                    ExitCode::Command, "exec restart prometheus", {kRestart}, DefaultConfig() + "\n"}),
    [](const ::testing::TestParamInfo<FailureCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace prometheus
