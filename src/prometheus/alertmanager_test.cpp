#include "src/prometheus/alertmanager.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "src/exit_codes.h"
#include "src/gates.h"
#include "src/prometheus/section.h"
#include "src/sections.h"
#include "testing/fake_host.h"
#include "testing/fixture.h"
#include "testing/results.h"

namespace prometheus {
namespace {

using platform::Ok;
using platform::TCommand;
using platform::TOutcome;
using Strings = std::vector<std::string>;

// Debian's own files, as its packages install them.
std::string Fixture(const std::string& name) { return platform::Fixture("systemd/" + name); }

const std::string kConfig = "/etc/prometheus/prometheus.yml";
const std::string kRules = "/etc/prometheus/tavi-monitoring.rules.yml";
const std::string kDefaults = "/etc/default/prometheus-alertmanager";
const std::string kUnitFile = "/lib/systemd/system/prometheus-alertmanager.service";
const std::string kDropIn = "/etc/systemd/system/prometheus-alertmanager.service.d/override.conf";
const std::string kAmConfig = "/etc/prometheus/alertmanager.yml";
const std::string kUnit = "prometheus-alertmanager";
const std::string kMark =
    "# tavi-monitoring keeps the web interface on loopback: --web.listen-address=127.0.0.1:9093 "
    "(tavi-monitoring -u p takes it back)";
const std::string kBothAdded = "ARGS=\"--cluster.listen-address= --web.listen-address=127.0.0.1:9093\"\n";

const std::string kAdmin =
    "global:\n  scrape_interval: 15s\n\nscrape_configs:\n  - job_name: prometheus\n    static_configs:\n"
    "      - targets: ['localhost:9090']\n";

// Debian's defaults with ARGS as given.
std::string Defaults(const std::string& args) {
  std::string text = Fixture("prometheus-alertmanager.default");
  return text.substr(0, text.rfind("ARGS=")) + args;
}

// A host with Debian's Prometheus (running, reloading, its metrics telling each load) and
// Debian's Alertmanager installed but off, as after the package's installation on a host whose
// gossip keeps it from starting. Nothing is scanned. Alertmanager answers where it is asked
// while it runs.
struct TAlertHost : platform::TFakeHost {
  TAlertHost() {
    disk.Put(kConfig, kAdmin);
    disk.Put("/lib/systemd/system/prometheus.service", Fixture("prometheus.service"));
    disk.Put("/etc/default/prometheus", "ARGS=\"\"\n");
    disk.Put(kUnitFile, Fixture("prometheus-alertmanager.service"));
    disk.Put(kDefaults, Fixture("prometheus-alertmanager.default"));
    disk.Put(kAmConfig, "route:\n  receiver: admin\nreceivers:\n  - name: admin\n");
    for (const char* program : {"nmap", "curl", "promtool", "amtool"}) commands.Install(program);
    systemd.Add("prometheus", true, true);
    systemd.Reloadable("prometheus");
    systemd.Add(kUnit, false, false);
    commands.On("promtool check config", [this](const TCommand&) {
      return promtoolRefuses ? TOutcome{"FAILED: own.rules.yml: yaml: line 3", "exit status 1"} : TOutcome{"SUCCESS"};
    });
    commands.On("amtool check-config", [this](const TCommand& command) {
      amtoolChecked = command.Argv.at(2);
      return amtoolRefuses ? TOutcome{"FAILED: undefined receiver", "exit status 1"} : TOutcome{"SUCCESS"};
    });
    http.On("http://127.0.0.1:9090/metrics", [this]() -> platform::TResult<platform::THttpResponse> {
      const auto reloads = std::count(commands.Actions().begin(), commands.Actions().end(), "systemctl reload prometheus");
      return platform::THttpResponse{200, "prometheus_config_last_reload_success_timestamp_seconds " +
                                              std::to_string(1700000000 + 5 * reloads) +
                                              "\nprometheus_config_last_reload_successful 1\n"};
    });
    AnswersAt("127.0.0.1:9093");
  }
  // Alertmanager's readiness at address, while it runs.
  void AnswersAt(const std::string& address) {
    http.On("http://" + address + "/-/ready", [this]() -> platform::TResult<platform::THttpResponse> {
      if (systemd.ActiveState(kUnit) != "active" || neverReady) {
        return platform::Fail(platform::ErrorKind::Command, "Failed to connect: Connection refused");
      }
      return platform::THttpResponse{200, "OK"};
    });
  }
  platform::TResult<> Run(Mode mode) { return RunSection({FindSection(kSectionName), mode, TSettings{}}, "", host); }
  bool Asked(const std::string& url) const {
    return std::find(http.Asked().begin(), http.Asked().end(), url) != http.Asked().end();
  }

  bool promtoolRefuses = false;
  bool amtoolRefuses = false;
  bool neverReady = false;
  std::string amtoolChecked;
};

struct TRefusalCase {
  const char* name;
  std::function<void(TAlertHost&)> setUp;
  ExitCode code;
  std::string message;
};

// Every check comes before any change: a run refused by promtool (the administrator's own rule
// file), by amtool, by the form of alerting, by a full disk, or by a start line an edit of ARGS
// cannot reach, leaves Alertmanager's defaults byte for byte and its unit untouched.
TEST(AlertmanagerWiring, ARefusedRunLeavesAlertmanagerAsItWas) {
  const TRefusalCase cases[] = {
      {"promtool refuses", [](TAlertHost& h) { h.promtoolRefuses = true; }, ExitCode::Command,
       "promtool refused the configuration: " + kConfig},
      {"amtool refuses", [](TAlertHost& h) { h.amtoolRefuses = true; }, ExitCode::Command,
       "amtool refused the Alertmanager configuration: " + kAmConfig},
      {"alerting cannot be extended", [](TAlertHost& h) { h.disk.Put(kConfig, kAdmin + "alerting:\n  alertmanagers: [{scheme: http}]\n"); },
       ExitCode::WriteFile, "making file: " + kConfig},
      {"its defaults cannot be written", [](TAlertHost& h) { h.disk.Fail("write", kDefaults); }, ExitCode::WriteFile,
       "making file: " + kDefaults},
      {"a drop-in's start line without $ARGS",
       [](TAlertHost& h) { h.disk.Put(kDropIn, "[Service]\nExecStart=\nExecStart=/usr/bin/prometheus-alertmanager --log.level=debug\n"); },
       ExitCode::Command,
       "prometheus-alertmanager does not take $ARGS from an environment file: a change of ARGS would do nothing: " +
           kDropIn},
  };
  for (const TRefusalCase& c : cases) {
    SCOPED_TRACE(c.name);
    TAlertHost h;
    const std::string config = (c.setUp(h), *h.disk.Get(kConfig));
    const platform::TResult<> status = h.Run(Mode::Configure);
    ASSERT_FALSE(status);
    EXPECT_EQ(ExitCodeOf(status.error().Kind), c.code);
    EXPECT_EQ(status.error().Message(), c.message);
    EXPECT_EQ(h.disk.Get(kDefaults), Fixture("prometheus-alertmanager.default"));
    EXPECT_EQ(h.disk.Get(kConfig), config);
    EXPECT_FALSE(h.disk.Get(kRules));
    EXPECT_EQ(h.commands.Actions(), Strings{});
  }
}

struct TTakeBackCase {
  const char* name;
  std::function<void(TAlertHost&)> setUp;
  std::string message;
  Strings actions;
};

// What the run did to Alertmanager goes back when the run fails after it: its defaults, the
// enable and start (by a disable and a stop), a restart on the new ARGS (by one on the old).
TEST(AlertmanagerWiring, AFailureAfterItsStartTakesItBack) {
  const TTakeBackCase cases[] = {
      {"Prometheus's reload fails", [](TAlertHost& h) { h.systemd.FailAction("reload", "prometheus"); },
       "exec: systemctl reload prometheus",
       {"systemctl enable " + kUnit, "systemctl start " + kUnit, "systemctl reload prometheus",
        "systemctl reload prometheus", "systemctl stop " + kUnit, "systemctl disable " + kUnit}},
      // systemctl start succeeds for a process that dies at once: only its silence tells.
      {"Alertmanager never answers", [](TAlertHost& h) { h.neverReady = true; },
       "prometheus-alertmanager did not come up (systemctl start)",
       {"systemctl enable " + kUnit, "systemctl start " + kUnit, "systemctl stop " + kUnit, "systemctl disable " + kUnit}},
      {"Prometheus fails after Alertmanager ran on new ARGS",
       [](TAlertHost& h) {
         h.systemd.Add(kUnit, true, true);
         h.systemd.FailAction("reload", "prometheus");
       },
       "exec: systemctl reload prometheus",
       {"systemctl restart " + kUnit, "systemctl reload prometheus", "systemctl reload prometheus",
        "systemctl restart " + kUnit}},
  };
  for (const TTakeBackCase& c : cases) {
    SCOPED_TRACE(c.name);
    TAlertHost h;
    c.setUp(h);
    const bool wasActive = h.systemd.ActiveState(kUnit) == "active", wasEnabled = h.systemd.Enabled(kUnit);
    const platform::TResult<> status = h.Run(Mode::Configure);
    ASSERT_FALSE(status);
    EXPECT_EQ(status.error().Message(), c.message);
    EXPECT_EQ(h.commands.Actions(), c.actions);
    EXPECT_EQ(h.disk.Get(kDefaults), Fixture("prometheus-alertmanager.default"));
    EXPECT_EQ(h.disk.Get(kConfig), kAdmin);
    EXPECT_EQ(h.systemd.ActiveState(kUnit) == "active", wasActive);
    EXPECT_EQ(h.systemd.Enabled(kUnit), wasEnabled);
    const Strings& details = status.error().Details;
    EXPECT_NE(std::find(details.begin(), details.end(), "taken back: " + c.actions.back()), details.end())
        << ::testing::PrintToString(details);
  }
}

// The mask is the administrator's no: Alertmanager is left as it is, and Prometheus is
// configured as on a host without it.
TEST(AlertmanagerWiring, AMaskedUnitIsLeftAlone) {
  TAlertHost h;
  h.systemd.Mask(kUnit);
  ASSERT_TRUE(Ok(h.Run(Mode::Configure)));
  EXPECT_EQ(h.commands.Actions(), Strings{"systemctl reload prometheus"});
  EXPECT_EQ(h.disk.Get(kDefaults), Fixture("prometheus-alertmanager.default"));
  EXPECT_EQ(h.disk.Get(kConfig)->find("9093"), std::string::npos);
  EXPECT_NE(h.disk.Get(kConfig)->find(kRules), std::string::npos);
  EXPECT_EQ(h.amtoolChecked, "");
}

struct TStartCase {
  const char* name;
  std::function<void(TAlertHost&)> setUp;
  std::string argsFile;  // the file whose ARGS change ("" for none)
  std::string args;      // its ARGS line afterwards (with the mark above it where the address is added)
  std::string checked;   // the configuration amtool checked
  std::string address;   // where Prometheus and the run ask Alertmanager
};

// What the unit really starts decides: the configuration file amtool checks, what ARGS gains
// (only what the start line lacks: a repeated cluster flag would keep Alertmanager from
// starting), which file holds ARGS, and where Alertmanager is asked and named in alerting.
TEST(AlertmanagerWiring, TheEffectiveStartLineDecidesWhatChanges) {
  const std::string drop = "[Service]\nExecStart=\nExecStart=/usr/bin/prometheus-alertmanager ";
  const TStartCase cases[] = {
      {"Debian's unit", [](TAlertHost&) {}, kDefaults, kMark + "\n" + kBothAdded, kAmConfig, "127.0.0.1:9093"},
      {"a configuration file of its own in ARGS",
       [](TAlertHost& h) {
         h.disk.Put(kDefaults, Defaults("ARGS=\"--config.file=/etc/alertmanager/am.yml\"\n"));
         h.disk.Put("/etc/alertmanager/am.yml", "route: {receiver: a}\nreceivers: [{name: a}]\n");
       },
       kDefaults,
       kMark + "\nARGS=\"--config.file=/etc/alertmanager/am.yml --cluster.listen-address= "
               "--web.listen-address=127.0.0.1:9093\"\n",
       "/etc/alertmanager/am.yml", "127.0.0.1:9093"},
      {"a drop-in that turns the gossip off", [&](TAlertHost& h) { h.disk.Put(kDropIn, drop + "--cluster.listen-address= $ARGS\n"); },
       kDefaults, kMark + "\nARGS=\"--web.listen-address=127.0.0.1:9093\"\n", kAmConfig, "127.0.0.1:9093"},
      {"a drop-in that says it all without $ARGS",
       [&](TAlertHost& h) {
         h.disk.Put(kDropIn, drop + "--cluster.listen-address= --web.listen-address=127.0.0.1:9193\n");
         h.AnswersAt("127.0.0.1:9193");
       },
       "", "", kAmConfig, "127.0.0.1:9193"},
      // Every address means loopback too: asked there.
      {"a listen address of the administrator's",
       [](TAlertHost& h) {
         h.disk.Put(kDefaults, Defaults("ARGS='--web.listen-address=:9193'\n"));
         h.AnswersAt("127.0.0.1:9193");
       },
       kDefaults, "ARGS=\"--web.listen-address=:9193 --cluster.listen-address=\"\n", kAmConfig, "127.0.0.1:9193"},
      {"a later environment file sets ARGS",
       [](TAlertHost& h) {
         h.disk.Put(kDropIn, "[Service]\nEnvironmentFile=-/etc/default/tavi-extra\n");
         h.disk.Put("/etc/default/tavi-extra", "ARGS=--log.level=debug\n");
       },
       "/etc/default/tavi-extra",
       kMark + "\nARGS=\"--log.level=debug --cluster.listen-address= --web.listen-address=127.0.0.1:9093\"\n",
       kAmConfig, "127.0.0.1:9093"},
  };
  for (const TStartCase& c : cases) {
    SCOPED_TRACE(c.name);
    TAlertHost h;
    c.setUp(h);
    std::map<std::string, std::string> before;
    for (const std::string& file : {kDefaults, std::string("/etc/default/tavi-extra")}) before[file] = h.disk.Get(file).value_or("");
    ASSERT_TRUE(Ok(h.Run(Mode::Configure)));
    for (const auto& [file, text] : before) {
      if (file == c.argsFile) {
        EXPECT_TRUE(h.disk.Get(file)->ends_with(c.args)) << *h.disk.Get(file);
      } else {
        EXPECT_EQ(h.disk.Get(file).value_or(""), text) << file;
      }
    }
    EXPECT_EQ(h.amtoolChecked, c.checked);
    EXPECT_NE(h.disk.Get(kConfig)->find("      - targets: [\"" + c.address + "\"]\n"), std::string::npos) << *h.disk.Get(kConfig);
    EXPECT_TRUE(h.Asked("http://" + c.address + "/-/ready"));
    EXPECT_EQ(h.commands.Actions(),
              (Strings{"systemctl enable " + kUnit, "systemctl start " + kUnit, "systemctl reload prometheus"}));
  }
}

// Prometheus sends to the Alertmanager its configuration names on plain HTTP at the same
// address; an entry of the administrator's with another scheme or path does not reach it.
TEST(AlertmanagerWiring, AlertingGainsAnEntryOfItsOwnUnlessAPlainOneNamesIt) {
  const std::string debian = kAdmin + "alerting:\n  alertmanagers:\n  - static_configs:\n    - targets: ['localhost:9093']\n";
  const std::string https = kAdmin + "alerting:\n  alertmanagers:\n  - scheme: https\n    path_prefix: /am\n"
                                     "    static_configs:\n    - targets: []\n";
  for (const auto& [config, added] : {std::pair{debian, false}, std::pair{https, true}}) {
    TAlertHost h;
    h.disk.Put(kConfig, config);
    ASSERT_TRUE(Ok(h.Run(Mode::Configure)));
    const std::string after = *h.disk.Get(kConfig);
    // The administrator's entries stay as they are; the tool's job joins scrape_configs before them.
    EXPECT_NE(after.find(config.substr(config.find("alerting:"))), std::string::npos) << after;
    EXPECT_EQ(after.find("  - static_configs:\n      - targets: [\"127.0.0.1:9093\"]\n") != std::string::npos, added) << after;
  }
}

// A second run finds everything in place; unconfigure takes back the address it added (and only
// that), and a running Alertmanager takes the ARGS without it.
TEST(AlertmanagerWiring, UnconfigureTakesTheLoopbackAddressBack) {
  TAlertHost h;
  ASSERT_TRUE(Ok(h.Run(Mode::Configure)));
  const std::string configured = *h.disk.Get(kDefaults);
  auto since = [&h](size_t from) { return Strings(h.commands.Actions().begin() + from, h.commands.Actions().end()); };
  size_t from = h.commands.Actions().size();
  ASSERT_TRUE(Ok(h.Run(Mode::Configure)));
  EXPECT_EQ(h.disk.Get(kDefaults), configured);
  EXPECT_EQ(since(from), Strings{});

  from = h.commands.Actions().size();
  ASSERT_TRUE(Ok(h.Run(Mode::Unconfigure)));
  EXPECT_EQ(h.disk.Get(kDefaults), Defaults("ARGS=\"--cluster.listen-address=\"\n"));
  EXPECT_EQ(since(from), (Strings{"systemctl restart " + kUnit, "systemctl reload prometheus"}));
  EXPECT_EQ(h.systemd.ActiveState(kUnit), "active");

  // Masked meanwhile: the file is mended, the unit not touched.
  TAlertHost masked;
  masked.disk.Put(kDefaults, Defaults(kMark + "\n" + kBothAdded));
  masked.systemd.Mask(kUnit);
  ASSERT_TRUE(Ok(masked.Run(Mode::Unconfigure)));
  EXPECT_EQ(masked.disk.Get(kDefaults), Defaults("ARGS=\"--cluster.listen-address=\"\n"));
  EXPECT_EQ(masked.commands.Actions(), Strings{"systemctl reload prometheus"});
}

// Debian's package starts Alertmanager at installation; on a host without a private address it
// fails and systemd starts it again until it gives up. The run may come at any point of that:
// wherever systemd has counted starts, they are reset first, or the run's own restart would be
// refused as too frequent.
TEST(AlertmanagerWiring, AUnitThatFailsOrIsStartedAgainHasItsStartsResetFirst) {
  struct Case {
    const char* name;
    const char* state;  // what systemctl show says before the run brings it up
    bool reset;
  };
  const Case cases[] = {
      {"given up", "ActiveState=failed\nSubState=failed\nNRestarts=4\n", true},
      {"between two tries", "ActiveState=activating\nSubState=auto-restart\nNRestarts=0\n", true},
      {"in a later try", "ActiveState=active\nSubState=running\nNRestarts=2\n", true},
      {"running well", "ActiveState=active\nSubState=running\nNRestarts=0\n", false},
      {"stopped", "ActiveState=inactive\nSubState=dead\nNRestarts=0\n", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TAlertHost h;
    const std::string state = c.state;
    h.commands.On("systemctl show -p ActiveState,SubState,NRestarts prometheus-alertmanager",
                  [state](const TCommand&) { return TOutcome{state}; });
    ASSERT_TRUE(Ok(h.Run(Mode::Configure)));
    const auto& actions = h.commands.Actions();
    const auto reset = std::find(actions.begin(), actions.end(), "systemctl reset-failed prometheus-alertmanager");
    EXPECT_EQ(reset != actions.end(), c.reset);
    // The gossip is off in the defaults, so the unit is brought up on them, after any reset.
    const auto up = std::find(actions.begin(), actions.end(), "systemctl start prometheus-alertmanager");
    ASSERT_NE(up, actions.end());
    if (c.reset) {
      EXPECT_LT(reset, up);
    }
  }
}

}  // namespace
}  // namespace prometheus
