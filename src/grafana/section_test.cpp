#include "src/grafana/section.h"

#include <gtest/gtest.h>
#include <re2/re2.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "src/gates.h"
#include "src/sections.h"
#include "testing/fake_http.h"
#include "testing/fake_systemd.h"
#include "testing/memory_disk.h"
#include "testing/recording_commands.h"
#include "utils/catalog.h"
#include "utils/path.h"
#include "src/exit_codes.h"
#include "testing/results.h"

namespace grafana {
using platform::FailureText;
using platform::Ok;
namespace {

using Strings = std::vector<std::string>;
using platform::TCommand;
using platform::TFakeSystemd;
using platform::TOutcome;

const std::string kTitle = "Monitoring System Debian";
const std::string kUnit = "/lib/systemd/system/grafana.service";
const std::string kEnvironment = "/etc/default/grafana-server";
// Read from the environment file, so that no default directory is taken by chance.
const std::string kHome = "/opt/grafana";
const std::string kData = "/srv/grafana";
const std::string kProvisioning = "/etc/grafana/provisioning";

const std::string kDash = kData + "/dashboards";
const std::string kAveraged = kDash + "/AveragedNodesMetrics.json";
const std::string kDetailed = kDash + "/DetailedNodesMetrics.json";
const std::string kDatasource = kProvisioning + "/datasources/tavi.yaml";
const std::string kProvider = kProvisioning + "/dashboards/tavi.yaml";
const std::string kBundle = kHome + "/public/build/app.7f3a.js";
const std::string kVendor = kHome + "/public/build/vendor.js";
const std::string kIndex = kHome + "/public/views/index.html";
const std::string kHomeJson = kHome + "/public/dashboards/home.json";
const std::string kImg = kHome + "/public/img";
const std::string kLogos = "/etc/alternatives/vendor-logos";
const std::string kWallpaper = "/usr/share/desktop-base/active-theme/wallpaper/contents/images/1280x1024.svg";

const std::string kAveragedText = "{\n  \"title\": \"Averaged\",\n  \"uid\": \"avg\"\n}\n";
// What the merge script leaves in the assets directory: jq's pretty output.
const std::string kMerged =
    "{\n"
    "  \"panels\": [\n"
    "    {\n"
    "      \"title\": \"CPU Busy\",\n"
    "      \"type\": \"gauge\"\n"
    "    }\n"
    "  ],\n"
    "  \"title\": \"Node Exporter Full\",\n"
    "  \"uid\": \"rYdddlPWk\"\n"
    "}\n";

// The catalogue dashboard, and the carried pieces as the archive holds them (one panel each, the
// rows with their inner panels): 40 and 322 stand in both.
const std::string kCatalogue =
    R"({"panels": [{"id": 1, "type": "gauge"}, {"id": 279, "type": "row", "panels": [{"id": 40}]},)"
    R"( {"id": 269, "type": "row", "panels": [{"id": 322}]}],)"
    R"( "templating": {"list": [{"name": "DS_PROMETHEUS"}, {"name": "job"}, {"name": "node"}]}})";
const std::vector<std::pair<std::string, std::string>> kCarried = {
    {"DMI_info.json", R"({"id": 317, "type": "table"})"},
    {"Warnings_n_Errors.json", R"({"id": 332, "type": "row", "panels": [{"id": 40, "links": [{"url": "d/x?viewPanel=40"}]}]})"},
    {"Users.json", R"({"id": 326, "type": "row", "panels": [{"id": 328}, {"id": 329}]})"},
    {"Active_System_Process.json", R"({"id": 322, "type": "row", "panels": [{"id": 335}, {"id": 330}]})"},
    {"List_Devices.json", R"({"id": 324, "type": "row", "panels": [{"id": 340}]})"},
};
const std::string kCache = "/var/cache/tavi-monitoring/node-exporter-full-1860-r33.json";

const std::string kShippedHome =
    R"({"panels":[{"gridPos":{"h":3,"w":24,"x":0,"y":0},"id":1,"type":"welcome"},)"
    R"({"gridPos":{"h":15,"w":12,"x":0,"y":4},"id":3,"title":"Dashboards","type":"dashlist"},)"
    R"({"gridPos":{"h":15,"w":12,"x":12,"y":4},"id":4,"title":"Latest from the blog","type":"news"}],"title":"Home"})"
    "\n";

// Commands the trace shows in a fixed form: the run's assets directory and download file.
std::string Normal(std::string text) {
  static const RE2 assets(R"(/tmp/assets\.[0-9]+)");
  static const RE2 download(R"(/tmp/node-exporter-full\.[0-9]+)");
  RE2::GlobalReplace(&text, assets, "ASSETS");
  RE2::GlobalReplace(&text, download, "DOWNLOAD");
  return text;
}

// Commands that also note, in between, every path the memory disk changed: one trace of the
// whole section in the order its steps ran, the programs looked up included.
class TTrace : public platform::TCommands {
 public:
  TTrace(platform::TMemoryDisk& disk, platform::TRecordingCommands& inner) : disk_(disk), inner_(inner) {}
  platform::TResult<std::string> Query(const TCommand& command) override {
    Note("query: " + platform::Words(command));
    return inner_.Query(command);
  }
  platform::TResult<> Action(const TCommand& command) override {
    Note("action: " + platform::Words(command));
    return inner_.Action(command);
  }
  std::optional<std::string> FindProgram(const std::string& name) override {
    Note("lookup: " + name);
    return inner_.FindProgram(name);
  }
  void Pause(std::chrono::milliseconds length) override { inner_.Pause(length); }
  void Start() {
    seen_ = disk_.Changes().size();
    entries_.clear();
  }
  Strings Entries() {
    Note("");
    return entries_;
  }

 private:
  void Note(const std::string& entry) {
    for (; seen_ < disk_.Changes().size(); ++seen_) entries_.push_back(Normal("disk: " + disk_.Changes()[seen_]));
    if (!entry.empty()) entries_.push_back(Normal(entry));
  }

  platform::TMemoryDisk& disk_;
  platform::TRecordingCommands& inner_;
  size_t seen_ = 0;
  Strings entries_;
};

// A Debian host with Grafana installed and its service enabled and running. The archive is
// unpacked and the merge script writes its dashboard as tar and the script would.
const std::string kGrafana = "grafana.service";

struct THost {
  THost() {
    disk.Put(kUnit, "[Service]\nEnvironmentFile=-" + kEnvironment + "\nExecStart=/usr/sbin/grafana-server\n");
    disk.Put(kEnvironment, "GRAFANA_HOME=" + kHome + "\nDATA_DIR=" + kData +
                               "\nPROVISIONING_CFG_DIR=" + kProvisioning + "\nLOG_DIR=/var/log/grafana\n");
    disk.PutDir(kProvisioning);
    disk.PutDir(kData);
    disk.Put(kBundle, R"(e.AppTitle="Grafana";n("Welcome to Grafana");)");
    disk.Put(kVendor, "var v=1;");
    disk.Put(kBundle + ".map", R"({"AppTitle="Grafana"":1})");
    disk.Put(kIndex, "<html><div class=\"preloader\">Loading Grafana</div></html>\n");
    disk.Put(kHomeJson, kShippedHome);
    disk.Put(kImg + "/fav32.png", "Grafana's icon");
    disk.Put(kLogos + "/logo-64.png", "PNG logo 64");
    disk.Put(kLogos + "/logo.svg", "<svg>logo</svg>");
    disk.Put(kWallpaper, "<svg>wallpaper</svg>");
    for (const char* program : {"tar", "xz", "curl", "jq"}) commands.Install(program);
    // tar unpacks the archive file the section wrote into its directory.
    commands.On("tar", [this](const TCommand& command) {
      const Strings& a = command.Argv;
      if (a.size() != 7 || a[1] != "-x" || a[2] != "-J" || a[3] != "-f" || a[5] != "-C") return TOutcome{"", "unexpected tar"};
      if (!disk.Get(a[4])) return TOutcome{"", "tar: " + a[4] + ": Cannot open"};
      const std::string& dir = a[6];
      disk.Put(dir + "/AveragedNodesMetrics.json", kAveragedText);
      disk.Put(dir + "/header.json", "{}");
      for (const auto& [name, text] : kCarried) disk.Put(dir + "/" + name, text);
      return TOutcome{};
    });
    commands.On("curl --fail", [this](const TCommand& command) {
      const Strings& a = command.Argv;
      const auto o = std::find(a.begin(), a.end(), "-o");
      if (o == a.end() || a.end() - o != 3 || a.back() != "https://grafana.com/api/dashboards/1860/revisions/33/download") {
        return TOutcome{"", "unexpected download"};
      }
      ++downloads;
      disk.Put(*(o + 1), download);
      return TOutcome{};
    });
    commands.On("bash", [this](const TCommand& command) {
      const std::string& script = command.Argv.at(1);
      if (!script.ends_with("/merge.sh")) return TOutcome{"", "unexpected merge"};
      disk.Put(utils::ParentDir(script) + "/DetailedNodesMetrics.json", kMerged);
      return TOutcome{};
    });
    systemd.Add(kGrafana, true, true);
  }
  // What configure leaves behind, and a provisioning directory of someone else.
  void LayOutConfigured() {
    disk.Put(kDash + "/TaviNodesMetrics.json", "{}\n");
    disk.Put(kDetailed, kMerged);
    disk.Put(kAveraged, kAveragedText);
    disk.Put(kDatasource, "tavi\n");
    disk.Put(kProvider, "tavi\n");
    disk.Put(kProvisioning + "/datasources/other.yaml", "other\n");
    disk.Put(kProvisioning + "/notifiers/tavi.yaml", "tavi\n");
    disk.Put(kProvisioning + "/README", "not a directory\n");
  }
  void ServiceStates(bool enabled, bool active) { systemd.Add(kGrafana, enabled, active); }
  platform::TResult<> Run(Mode mode) {
    trace.Start();
    // As the runner runs the section: the programs configure needs are looked up first.
    return RunSection({FindSection(kSectionName), mode, {}}, kTitle, host);
  }

  platform::TMemoryDisk disk;
  platform::TRecordingCommands commands;
  std::string download = kCatalogue;  // what the catalogue serves
  int downloads = 0;
  TFakeSystemd systemd{commands};
  TTrace trace{disk, commands};
  platform::TFakeHttp http;
  platform::TChangeSet changes{disk};
  platform::TPlatform host{changes, trace, http, TFakeSystemd::QuickTiming()};
};

// The two looks at Grafana's state after each start or restart.
const std::string kLook = "query: systemctl show -p ActiveState,SubState,Result,NRestarts grafana.service";

const Strings kImages = {"fav32.png", "apple-touch-icon.png", "grafana_icon.svg", "g8_login_dark.svg",
                         "g8_login_light.svg", "getting_started_bg_dark.svg", "getting_started_bg_light.svg"};

const std::string kDownload =
    "query: curl --fail --silent --show-error --connect-timeout 15 --speed-limit 1024 --speed-time 30 --max-time 300 "
    "-o DOWNLOAD https://grafana.com/api/dashboards/1860/revisions/33/download";
const std::string kOriginals = "/var/backups/tavi-monitoring/grafana";

// Configure first looks up the programs it runs.
const Strings kLookups = {"lookup: tar", "lookup: xz", "lookup: curl", "lookup: jq"};

// The whole trace of configure on THost whose service is disabled and stopped.
Strings ConfigureTrace() {
  Strings trace = kLookups;
  trace.insert(trace.end(), {
      kDownload,
      "disk: DOWNLOAD",  // removed once read
      "disk: /var",
      "disk: /var/cache",
      "disk: /var/cache/tavi-monitoring",
      "disk: " + kCache,
      "disk: " + kProvisioning + "/datasources",
      "disk: " + kProvisioning + "/dashboards",
      "disk: " + kDash,
      "disk: ASSETS/assets.tar.xz",
      "query: tar -x -J -f ASSETS/assets.tar.xz -C ASSETS",
      "disk: " + kAveraged,
      "disk: " + kDatasource,
      "disk: " + kProvider,
      "action: chown -R grafana: /etc/grafana/provisioning",
      "disk: ASSETS/source.json",
      "disk: ASSETS/Warnings_n_Errors.json",  // 40 renumbered
      "disk: ASSETS/Active_System_Process.json",  // 322 renumbered
      "disk: ASSETS/merge.sh",
      "query: bash ASSETS/merge.sh ASSETS",
      "disk: ASSETS",        // removed
      "disk: " + kDetailed,  // written once, translated
      "action: chown -R grafana: " + kData,
  });
  // Each web file: Grafana's original kept (where Grafana had the file), the checksum, the file.
  auto web = [&](const std::string& path, bool shipped) {
    const std::string original = kOriginals + path.substr(kHome.size());
    if (shipped) trace.push_back("disk: " + original);
    trace.push_back("disk: " + original + ".sha256");
    trace.push_back("disk: " + path);
  };
  for (const std::string& dir : {std::string("/var/backups"), std::string("/var/backups/tavi-monitoring"), kOriginals, kOriginals + "/public",
                                 kOriginals + "/public/img"}) {
    trace.push_back("disk: " + dir);
  }
  for (const std::string& image : kImages) web(kImg + "/" + image, image == "fav32.png");
  for (const std::string& path : {kBundle, kIndex, kHomeJson}) {
    trace.push_back("disk: " + utils::ParentDir(kOriginals + path.substr(kHome.size())));
    web(path, true);
  }
  for (const char* command : {"query: systemctl is-enabled", "action: systemctl enable", "query: systemctl is-active",
                              "action: systemctl start"}) {
    trace.push_back(std::string(command) + " grafana.service");
  }
  trace.insert(trace.end(), {kLook, kLook});
  return trace;
}

// A catalogue of the dashboard's texts in Russian, in a directory of its own, for one test.
class TDashboardCatalogue {
 public:
  TDashboardCatalogue() {
    std::string pattern = (std::filesystem::temp_directory_path() / "grafana-section-test.XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) return;
    dir_ = pattern;
    std::filesystem::create_directories(dir_ / "ru" / "LC_MESSAGES");
    std::ofstream(dir_ / "ru" / "LC_MESSAGES" / "node-exporter-full.po")
        << "msgid \"\"\nmsgstr \"Content-Type: text/plain; charset=UTF-8\\n\"\n\n"
        << "msgid \"CPU Busy\"\nmsgstr \"ЦП занят\"\n"
        << "msgid \"Averaged\"\nmsgstr \"Усреднённые\"\n";
    utils::SetupCatalog(dir_.string(), "ru_RU.UTF-8", "tavi-monitoring");
  }
  ~TDashboardCatalogue() {
    utils::SetupCatalog("", "", "");
    if (!dir_.empty()) std::filesystem::remove_all(dir_);
  }
  bool Ready() const { return !dir_.empty(); }

 private:
  std::filesystem::path dir_;
};

TEST(GrafanaSection, ConfigureRunsEveryStepInOrder) {
  TDashboardCatalogue catalogue;
  ASSERT_TRUE(catalogue.Ready());
  THost h;
  h.ServiceStates(false, false);
  ASSERT_TRUE(Ok(h.Run(Mode::Configure)));
  EXPECT_EQ(h.trace.Entries(), ConfigureTrace());

  // Provisioning: Prometheus on this host, dashboards from DATA_DIR.
  EXPECT_NE(h.disk.Get(kDatasource).value_or("").find("\n    url: http://localhost:9090\n"), std::string::npos);
  EXPECT_NE(h.disk.Get(kProvider).value_or("").find("\n      path: " + kDash + "\n"), std::string::npos);
  // Both dashboards in the dashboard domain's words; the program's own domain is back.
  EXPECT_EQ(h.disk.Get(kAveraged), "{\n  \"title\": \"Усреднённые\",\n  \"uid\": \"avg\"\n}\n");
  std::string translated = kMerged;
  translated.replace(translated.find("CPU Busy"), 8, "ЦП занят");
  EXPECT_EQ(h.disk.Get(kDetailed), translated + "\n");
  EXPECT_EQ(utils::ActiveDomain(), "tavi-monitoring");

  for (const char* image : {"fav32.png", "apple-touch-icon.png"}) {
    EXPECT_EQ(h.disk.Get(kImg + "/" + image), "PNG logo 64") << image;
  }
  EXPECT_EQ(h.disk.Get(kImg + "/grafana_icon.svg"), "<svg>logo</svg>");
  EXPECT_EQ(h.disk.Get(kImg + "/getting_started_bg_light.svg"), "<svg>wallpaper</svg>");
  EXPECT_EQ(h.disk.Get(kBundle), R"(e.AppTitle="Quellon";n("Welcome to the Monitoring System Debian");)" "\n");
  EXPECT_EQ(h.disk.Get(kVendor), "var v=1;");
  EXPECT_EQ(h.disk.Get(kIndex), "<html><div class=\"preloader\">Loading Monitoring System Debian</div></html>\n\n");

  const std::string home = h.disk.Get(kHomeJson).value_or("");
  ASSERT_TRUE(home.ends_with("}\n")) << home;
  EXPECT_EQ(home.find('\n'), home.size() - 1) << "one line";
  const auto doc = nlohmann::json::parse(home);
  // The firing alerts on top, then what the trim left.
  ASSERT_EQ(doc["panels"].size(), 3u) << home;
  EXPECT_EQ(doc["panels"][0]["type"], "table");
  EXPECT_EQ(doc["panels"][0]["title"], "Firing alerts");
  EXPECT_EQ(doc["panels"][2]["type"], "dashlist");
  EXPECT_EQ(doc["panels"][2]["gridPos"]["w"], 24);
  EXPECT_EQ(doc["title"], "Home");

  // The assets directory was a temporary of the section and is gone.
  EXPECT_EQ(h.disk.List("/tmp").value_or(Strings{"<failed>"}), Strings{});
  EXPECT_TRUE(h.systemd.Enabled(kGrafana));
  EXPECT_EQ(h.systemd.ActiveState(kGrafana), "active");
}

// Configure over its own result writes no file: the detailed dashboard is rebuilt from the
// download and translated in memory, and comes out as it stands; only the merge script goes
// into a fresh assets directory. Grafana, running, has nothing new to take and is not
// restarted; stopped, it is started.
TEST(GrafanaSection, SecondConfigureWritesNoFileAndRestartsNothing) {
  THost h;
  ASSERT_TRUE(Ok(h.Run(Mode::Configure)));
  const std::string detailed = h.disk.Get(kDetailed).value_or("");
  size_t actions = h.commands.Actions().size();
  ASSERT_TRUE(Ok(h.Run(Mode::Configure)));
  Strings written;
  for (const std::string& entry : h.trace.Entries()) {
    if (entry.starts_with("disk: ")) written.push_back(entry.substr(6));
  }
  // The catalogue dashboard comes from the kept copy now: nothing is downloaded again.
  EXPECT_EQ(written, (Strings{"ASSETS/assets.tar.xz", "ASSETS/source.json", "ASSETS/Warnings_n_Errors.json",
                              "ASSETS/Active_System_Process.json", "ASSETS/merge.sh", "ASSETS"}));
  EXPECT_EQ(h.downloads, 1);
  EXPECT_EQ(h.disk.Get(kDetailed), detailed);
  // The provisioning directory, Grafana's own place, is handed over again. The data directory,
  // outside Grafana's places, was the run's own the first time; now it holds files and is still
  // root's on this disk (the first change of owner was only recorded), so it is not: on a host it
  // is grafana's by then, and goes again.
  EXPECT_EQ(Strings(h.commands.Actions().begin() + actions, h.commands.Actions().end()),
            (Strings{"chown -R grafana: /etc/grafana/provisioning"}));

  h.ServiceStates(true, false);
  actions = h.commands.Actions().size();
  ASSERT_TRUE(Ok(h.Run(Mode::Configure)));
  EXPECT_EQ(h.commands.Actions().back(), "systemctl start grafana.service");
  EXPECT_EQ(h.commands.Actions().size(), actions + 2);
}

// Grafana's unit as the distribution's package names it, else as Grafana's own package does;
// with neither the section stops before it makes anything.
TEST(GrafanaSection, TheUnitIsTheOneInstalled) {
  const std::string kOwnPackage = "/lib/systemd/system/grafana-server.service";
  struct Case {
    const char* name;
    Strings installed;
    std::string unit;  // "" for none
  };
  const Case cases[] = {
      {"the distribution's", {kUnit}, "grafana.service"},
      {"Grafana's own", {kOwnPackage}, "grafana-server.service"},
      {"both", {kOwnPackage, kUnit}, "grafana.service"},
      {"neither", {}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    THost h;
    const std::string unitText = h.disk.Get(kUnit).value_or("");
    EXPECT_TRUE(Ok(h.disk.RemoveAll(kUnit)));
    for (const std::string& path : c.installed) h.disk.Put(path, unitText);
    h.systemd.Add("grafana-server.service", false, false);
    const platform::TResult<> status = h.Run(Mode::Configure);
    if (c.unit.empty()) {
      ASSERT_FALSE(status);
      EXPECT_EQ(ExitCodeOf(status.error().Kind), ExitCode::Command);
      EXPECT_EQ(status.error().Message(), "no unit installed: grafana.service, grafana-server.service");
      EXPECT_EQ(h.trace.Entries(), kLookups);
      continue;
    }
    ASSERT_TRUE(Ok(status));
    // The directories come from the unit's environment file.
    EXPECT_EQ(h.disk.Get(kAveraged), kAveragedText);
    EXPECT_TRUE(h.systemd.Enabled(c.unit));
    EXPECT_EQ(h.systemd.ActiveState(c.unit), "active");
    const std::string other = c.unit == kGrafana ? "grafana-server.service" : kGrafana;
    for (const std::string& command : h.commands.Commands()) EXPECT_FALSE(command.ends_with(" " + other)) << command;
  }
}

TEST(GrafanaSection, UnconfigureRemovesWhatConfigureMadeThenStopsTheService) {
  THost h;
  h.LayOutConfigured();
  ASSERT_TRUE(Ok(h.Run(Mode::Unconfigure)));
  EXPECT_EQ(h.trace.Entries(),
            (Strings{"disk: " + kDash + "/TaviNodesMetrics.json", "disk: " + kDetailed, "disk: " + kProvider,
                     "disk: " + kDatasource, "disk: " + kProvisioning + "/notifiers/tavi.yaml",
                     "query: systemctl is-enabled grafana.service", "action: systemctl disable grafana.service",
                     "query: systemctl is-active grafana.service", "action: systemctl stop grafana.service"}));
  // The averaged dashboard and everything not named tavi.yaml stay.
  EXPECT_EQ(h.disk.Get(kAveraged), kAveragedText);
  EXPECT_EQ(h.disk.Get(kProvisioning + "/datasources/other.yaml"), "other\n");
  EXPECT_EQ(h.disk.Get(kProvisioning + "/README"), "not a directory\n");
}

struct ServiceCase {
  const char* name;
  Mode mode;
  bool enabled;
  bool active;
  Strings actions;
};

class GrafanaService : public ::testing::TestWithParam<ServiceCase> {};

TEST_P(GrafanaService, OnlyWhatTheStateNeedsIsRun) {
  const ServiceCase& c = GetParam();
  THost h;
  h.ServiceStates(c.enabled, c.active);
  ASSERT_TRUE(Ok(h.Run(c.mode)));
  Strings actions;
  for (const std::string& action : h.commands.Actions()) {
    if (action.starts_with("systemctl ")) actions.push_back(action);
  }
  EXPECT_EQ(actions, c.actions);
  EXPECT_TRUE(h.commands.Commands().back().starts_with("systemctl "));
  EXPECT_EQ(h.systemd.Enabled(kGrafana), c.mode == Mode::Configure);
  EXPECT_EQ(h.systemd.ActiveState(kGrafana), c.mode == Mode::Configure ? "active" : "inactive");
}

INSTANTIATE_TEST_SUITE_P(
    Section, GrafanaService,
    ::testing::Values(
        ServiceCase{"ConfigureOff", Mode::Configure, false, false,
                    {"systemctl enable grafana.service", "systemctl start grafana.service"}},
        ServiceCase{"ConfigureEnabledStopped", Mode::Configure, true, false, {"systemctl start grafana.service"}},
        // The first configure changes Grafana's files: a running Grafana is restarted to take them.
        ServiceCase{"ConfigureOn", Mode::Configure, true, true, {"systemctl restart grafana.service"}},
        ServiceCase{"UnconfigureOff", Mode::Unconfigure, false, false, {}},
        ServiceCase{"UnconfigureEnabledStopped", Mode::Unconfigure, true, false, {"systemctl disable grafana.service"}},
        ServiceCase{"UnconfigureOn", Mode::Unconfigure, true, true,
                    {"systemctl disable grafana.service", "systemctl stop grafana.service"}}),
    [](const ::testing::TestParamInfo<ServiceCase>& info) { return std::string(info.param.name); });

struct FailureCase {
  const char* name;
  Mode mode;
  std::function<void(THost&)> breakHost;
  ExitCode code;
  std::string message;
  std::string last;  // the last trace entry: the run stopped right after it ("" for none)
};

class GrafanaFailures : public ::testing::TestWithParam<FailureCase> {};

// Each failure ends the section where it happens: the trace is the start of the trace of a
// run that goes well, up to the failing step.
TEST_P(GrafanaFailures, EndTheSectionWithTheirCode) {
  const FailureCase& c = GetParam();
  THost good;
  if (c.mode == Mode::Unconfigure) good.LayOutConfigured();
  ASSERT_TRUE(Ok(good.Run(c.mode)));
  const Strings full = good.trace.Entries();

  THost h;
  if (c.mode == Mode::Unconfigure) h.LayOutConfigured();
  c.breakHost(h);
  const platform::TResult<> status = h.Run(c.mode);
  ASSERT_FALSE(status);
  EXPECT_EQ(ExitCodeOf(status.error().Kind), c.code);
  EXPECT_EQ(status.error().Message(), c.message);
  EXPECT_FALSE(status.error().Why.empty());
  const Strings trace = h.trace.Entries();
  ASSERT_LT(trace.size(), full.size());
  EXPECT_EQ(trace, Strings(full.begin(), full.begin() + trace.size()));
  EXPECT_EQ(trace.empty() ? "" : trace.back(), c.last);
}

const std::string kUnpack = "query: tar -x -J -f ASSETS/assets.tar.xz -C ASSETS";
const std::string kMerge = "query: bash ASSETS/merge.sh ASSETS";
const std::string kLastImage = "disk: " + kImg + "/getting_started_bg_light.svg";

// No input reaches a regular expression that fails (15): every pattern of the section is fixed.
INSTANTIATE_TEST_SUITE_P(
    Section, GrafanaFailures,
    ::testing::Values(
        FailureCase{"EnvironmentUnreadable", Mode::Configure, [](THost& h) { h.disk.Fail("read", kEnvironment); },
                    ExitCode::ReadFile, "read file: " + kEnvironment, "lookup: jq"},
        // A missing program is named with its package before the first change.
        FailureCase{"XzMissing", Mode::Configure, [](THost& h) { h.commands.Uninstall("xz"); },
                    ExitCode::Command, "xz is not installed (apt install xz-utils)", "lookup: xz"},
        FailureCase{"JqMissing", Mode::Configure, [](THost& h) { h.commands.Uninstall("jq"); },
                    ExitCode::Command, "jq is not installed (apt install jq)", "lookup: jq"},
        FailureCase{"WorkingDirNotMade", Mode::Configure,
                    [](THost& h) { h.disk.Fail("mkdir", kProvisioning + "/dashboards"); }, ExitCode::MakeDir,
                    "make dir: " + kProvisioning + "/dashboards", "disk: " + kProvisioning + "/datasources"},
        FailureCase{"AssetsDirNotMade", Mode::Configure, [](THost& h) { h.disk.Fail("temp", "/tmp/assets"); },
                    ExitCode::MakeDir, "make dir: /tmp/assets.*", "disk: " + kDash},
        // The assets directory is the second temporary of the run, after the download.
        FailureCase{"ArchiveNotWritten", Mode::Configure,
                    [](THost& h) { h.disk.Fail("write", "/tmp/assets.2/assets.tar.xz"); }, ExitCode::Command,
                    "unpack assets", "disk: " + kDash},
        FailureCase{"UnpackFails", Mode::Configure, [](THost& h) { h.commands.Fail("tar"); }, ExitCode::Command,
                    "unpack assets", kUnpack},
        FailureCase{"AveragedNotUnpacked", Mode::Configure,
                    [](THost& h) { h.commands.On("tar", [](const TCommand&) { return TOutcome{}; }); },
                    ExitCode::CopyFile, "copying: AveragedNodesMetrics.json", kUnpack},
        FailureCase{"ProvisioningNotWritten", Mode::Configure, [](THost& h) { h.disk.Fail("write", kDatasource); },
                    ExitCode::WriteFile, "making file: " + kDatasource, "disk: " + kAveraged},
        FailureCase{"MergeFails", Mode::Configure, [](THost& h) { h.commands.Fail("bash"); }, ExitCode::Command,
                    "exec: merge", kMerge},
        // The script ran but left no dashboard: the one in place stays.
        FailureCase{"MergeWritesNothing", Mode::Configure,
                    [](THost& h) { h.commands.On("bash", [](const TCommand&) { return TOutcome{}; }); },
                    ExitCode::Command, "exec: merge", kMerge},
        FailureCase{"DetailedNotWritten", Mode::Configure, [](THost& h) { h.disk.Fail("write", kDetailed); },
                    ExitCode::WriteFile, "make file: " + kDetailed, "disk: ASSETS"},
        FailureCase{"LogoMissing", Mode::Configure, [](THost& h) { EXPECT_TRUE(Ok(h.disk.RemoveAll(kLogos + "/logo-64.png"))); },
                    ExitCode::CopyFile, "copying: fav32.png", "action: chown -R grafana: " + kData},
        FailureCase{"WallpaperMissing", Mode::Configure, [](THost& h) { EXPECT_TRUE(Ok(h.disk.RemoveAll(kWallpaper))); },
                    ExitCode::CopyFile, "copying: g8_login_dark.svg", "disk: " + kImg + "/grafana_icon.svg"},
        FailureCase{"NoBundle", Mode::Configure,
                    [](THost& h) {
                      EXPECT_TRUE(Ok(h.disk.RemoveAll(kBundle)));
                      EXPECT_TRUE(Ok(h.disk.RemoveAll(kVendor)));
                    },
                    ExitCode::NoMatch, "file not found: js", kLastImage},
        FailureCase{"NoBuildDirectory", Mode::Configure, [](THost& h) { EXPECT_TRUE(Ok(h.disk.RemoveAll(kHome + "/public/build"))); },
                    ExitCode::NoMatch, "file not found: js", kLastImage},
        FailureCase{"BundleUnreadable", Mode::Configure, [](THost& h) { h.disk.Fail("read", kBundle); },
                    ExitCode::ReadFile, "read " + kBundle + " file", kLastImage},
        FailureCase{"BundleNotWritten", Mode::Configure, [](THost& h) { h.disk.Fail("write", kBundle); },
                    ExitCode::WriteFile, "making file: " + kBundle,
                    "disk: " + kOriginals + "/public/build/app.7f3a.js.sha256"},
        FailureCase{"StartPageMissing", Mode::Configure, [](THost& h) { EXPECT_TRUE(Ok(h.disk.RemoveAll(kIndex))); },
                    ExitCode::ReadFile, "read " + kIndex + " file", "disk: " + kBundle},
        FailureCase{"HomeNotJson", Mode::Configure, [](THost& h) { h.disk.Put(kHomeJson, "{\"panels\": ["); },
                    ExitCode::JsonRead, "unmarshal file: " + kHomeJson, "disk: " + kIndex},
        FailureCase{"HomeNotWritten", Mode::Configure, [](THost& h) { h.disk.Fail("write", kHomeJson); },
                    ExitCode::WriteFile, "making file: " + kHomeJson,
                    "disk: " + kOriginals + "/public/dashboards/home.json.sha256"},
        FailureCase{"EnvironmentUnreadableOnUnconfigure", Mode::Unconfigure,
                    [](THost& h) { h.disk.Fail("read", kEnvironment); }, ExitCode::ReadFile,
                    "read file: " + kEnvironment, ""},
        FailureCase{"DashboardNotRemoved", Mode::Unconfigure, [](THost& h) { h.disk.Fail("remove", kDetailed); },
                    ExitCode::RemoveFile, "remove file: DetailedNodesMetrics.json",
                    "disk: " + kDash + "/TaviNodesMetrics.json"},
        FailureCase{"ProvisioningNotRemoved", Mode::Unconfigure, [](THost& h) { h.disk.Fail("remove", kDatasource); },
                    ExitCode::RemoveFile, "remove file: tavi.yaml", "disk: " + kProvider}),
    [](const ::testing::TestParamInfo<FailureCase>& info) { return std::string(info.param.name); });

// Every file below Grafana's home, with its content.
std::map<std::string, std::string> WebFiles(const platform::TMemoryDisk& disk) {
  std::map<std::string, std::string> files;
  for (const std::string& path : disk.Paths()) {
    if (utils::IsBelow(path, kHome) && disk.TypeOf(path) == platform::Kind::File) files[path] = *disk.Get(path);
  }
  return files;
}

// A new Grafana release: new bundle names with new texts, a new start page and a new icon.
void Upgrade(THost& h) {
  EXPECT_TRUE(Ok(h.disk.RemoveAll(kBundle)));
  h.disk.Put(kHome + "/public/build/app.9b1c.js", R"(e.AppTitle="Grafana";v="10.2";)");
  h.disk.Put(kIndex, "<html><div class=\"preloader\">Loading Grafana 10</div></html>\n");
  h.disk.Put(kImg + "/fav32.png", "Grafana 10's icon");
}

struct GiveBackCase {
  const char* name;
  bool upgrade;      // between configure and unconfigure
  bool reconfigure;  // after the upgrade
};

class GrafanaGiveBack : public ::testing::TestWithParam<GiveBackCase> {};

// Unconfigure gives back each web file as the last Grafana release shipped it: the original
// kept where the file still holds what configure wrote, nothing where Grafana had no such file;
// a file an upgrade replaced stays as the upgrade left it. Nothing is kept afterwards.
TEST_P(GrafanaGiveBack, EveryWebFileIsGrafanasAgain) {
  const GiveBackCase& c = GetParam();
  THost h;
  const auto shipped = WebFiles(h.disk);
  ASSERT_TRUE(Ok(h.Run(Mode::Configure)));
  ASSERT_NE(WebFiles(h.disk), shipped);
  std::map<std::string, std::string> want = shipped;
  if (c.upgrade) {
    Upgrade(h);
    want = WebFiles(h.disk);
    // Files the upgrade did not bring stay branded until unconfigure takes them back.
    want[kHomeJson] = kShippedHome;
    for (const std::string& image : kImages) {
      if (image != "fav32.png") want.erase(kImg + "/" + image);
    }
  }
  if (c.reconfigure) {
    ASSERT_TRUE(Ok(h.Run(Mode::Configure)));
    EXPECT_EQ(h.disk.Get(kHome + "/public/build/app.9b1c.js"), R"(e.AppTitle="Quellon";v="10.2";)" "\n");
    EXPECT_EQ(h.disk.Get(kIndex), "<html><div class=\"preloader\">Loading Monitoring System Debian 10</div></html>\n\n");
  }
  ASSERT_TRUE(Ok(h.Run(Mode::Unconfigure)));
  EXPECT_EQ(WebFiles(h.disk), want);
  for (const std::string& path : h.disk.Paths()) {
    if (utils::IsBelow(path, kOriginals)) {
      EXPECT_NE(h.disk.TypeOf(path), platform::Kind::File) << path;
    }
  }
  // A second unconfigure finds nothing more to give back.
  ASSERT_TRUE(Ok(h.Run(Mode::Unconfigure)));
  EXPECT_EQ(WebFiles(h.disk), want);
}

INSTANTIATE_TEST_SUITE_P(Section, GrafanaGiveBack,
                         ::testing::Values(GiveBackCase{"AsShipped", false, false},
                                           GiveBackCase{"AfterAnUpgrade", true, false},
                                           GiveBackCase{"UpgradedAndConfiguredAgain", true, true}),
                         [](const ::testing::TestParamInfo<GiveBackCase>& info) { return std::string(info.param.name); });

struct SourceCase {
  const char* name;
  std::function<void(THost&)> setUp;
  int downloads;
  std::optional<std::string> cached;  // the kept copy afterwards
  ExitCode code;                      // Ok: the section went through
  std::string message;
  std::string err;
  Strings details;
};

class GrafanaSource : public ::testing::TestWithParam<SourceCase> {};

const std::string kOffline =
    "on a host without internet access, put the dashboard there, downloaded on a machine that can: " + kCache;
const std::string kOwnCopy =
    R"({"panels": [], "title": "kept by hand", "templating": {"list": [{"name": "node"}, {"name": "job"}, )"
    R"({"name": "DS_PROMETHEUS"}]}})";
const std::string kErrorPage = "<html><body>Service unavailable, try later</body></html>";

// The catalogue dashboard is got and checked before the section changes anything: the kept copy
// where it is a dashboard, else a download, kept once it is one. A host that cannot have it
// stops there, with the earlier dashboard and everything else as it was.
TEST_P(GrafanaSource, ComesFromTheKeptCopyOrTheCatalogue) {
  const SourceCase& c = GetParam();
  THost h;
  h.disk.Put(kDetailed, "{\"title\": \"from an earlier run\"}\n");
  std::string merged;
  h.commands.On("bash", [&h, &merged](const TCommand& command) {
    const std::string dir = utils::ParentDir(command.Argv.at(1));
    merged = h.disk.Get(dir + "/source.json").value_or("");
    h.disk.Put(dir + "/DetailedNodesMetrics.json", kMerged);
    return TOutcome{};
  });
  c.setUp(h);
  const platform::TResult<> status = h.Run(Mode::Configure);
  EXPECT_EQ(h.downloads, c.downloads);
  EXPECT_EQ(h.disk.Get(kCache), c.cached);
  if (c.code == ExitCode::Ok) {
    ASSERT_TRUE(Ok(status));
    EXPECT_EQ(merged, c.cached);  // what the merge read
    return;
  }
  ASSERT_FALSE(status);
  EXPECT_EQ(ExitCodeOf(status.error().Kind), c.code);
  EXPECT_EQ(status.error().Message(), c.message);
  EXPECT_EQ(status.error().Why, c.err);
  EXPECT_EQ(status.error().Details, c.details);
  EXPECT_EQ(h.disk.Get(kDetailed), "{\"title\": \"from an earlier run\"}\n");
  EXPECT_EQ(h.disk.TypeOf(kProvisioning + "/datasources"), platform::Kind::Absent);
  EXPECT_TRUE(h.commands.Actions().empty());
}

INSTANTIATE_TEST_SUITE_P(
    Section, GrafanaSource,
    ::testing::Values(
        SourceCase{"Downloaded", [](THost&) {}, 1, kCatalogue, ExitCode::Ok, "", "", {}},
        SourceCase{"KeptCopy", [](THost& h) { h.disk.Put(kCache, kOwnCopy, 0644); }, 0, kOwnCopy, ExitCode::Ok, "", "",
                   {}},
        SourceCase{"KeptCopyNotADashboard", [](THost& h) { h.disk.Put(kCache, kErrorPage); }, 1, kCatalogue,
                   ExitCode::Ok, "", "", {}},
        SourceCase{"KeptCopyWithoutVariables",
                   [](THost& h) { h.disk.Put(kCache, R"({"panels": [], "templating": {"list": [{"name": "node"}]}})"); },
                   1, kCatalogue, ExitCode::Ok, "", "", {}},
        SourceCase{"DownloadFails",
                   [](THost& h) {
                     h.commands.On("curl --fail", [](const TCommand&) {
                       return TOutcome{"curl: (6) Could not resolve host: grafana.com\n", "exit status 6"};
                     });
                   },
                   0, std::nullopt, ExitCode::Command,
                   "download: https://grafana.com/api/dashboards/1860/revisions/33/download", "exit status 6",
                   {"curl: (6) Could not resolve host: grafana.com", kOffline}},
        // An error page served as a success is no dashboard, and is not kept.
        SourceCase{"DownloadIsAnErrorPage", [](THost& h) { h.download = kErrorPage; }, 1, std::nullopt,
                   ExitCode::Command, "not a dashboard: https://grafana.com/api/dashboards/1860/revisions/33/download",
                   "not JSON", {kOffline}},
        SourceCase{"DownloadHasNoPanels", [](THost& h) { h.download = R"({"dashboard": {"panels": []}})"; }, 1,
                   std::nullopt, ExitCode::Command,
                   "not a dashboard: https://grafana.com/api/dashboards/1860/revisions/33/download", "no panels array",
                   {kOffline}},
        SourceCase{"CopyNotKept", [](THost& h) { h.disk.Fail("write", kCache); }, 1, std::nullopt,
                   ExitCode::WriteFile, "making file: " + kCache, "write " + kCache + ": Permission denied", {}}),
    [](const ::testing::TestParamInfo<SourceCase>& info) { return std::string(info.param.name); });

// Carried panels whose ids the catalogue uses get fresh ones before jq splices them in, and the
// links of their piece follow; the rest stay as carried.
TEST(GrafanaSection, CarriedIdsAreMadeUniqueBeforeTheMerge) {
  THost h;
  std::map<std::string, std::string> read;
  h.commands.On("bash", [&h, &read](const TCommand& command) {
    const std::string dir = utils::ParentDir(command.Argv.at(1));
    for (const auto& [name, text] : kCarried) read[name] = h.disk.Get(dir + "/" + name).value_or("");
    h.disk.Put(dir + "/DetailedNodesMetrics.json", kMerged);
    return TOutcome{};
  });
  ASSERT_TRUE(Ok(h.Run(Mode::Configure)));
  // The highest id of the merged dashboard is 340: the two taken ones become 341 and 342.
  const auto warn = nlohmann::json::parse(read["Warnings_n_Errors.json"]);
  EXPECT_EQ(warn["panels"][0]["id"], 341);
  EXPECT_EQ(warn["panels"][0]["links"][0]["url"], "d/x?viewPanel=341");
  EXPECT_EQ(nlohmann::json::parse(read["Active_System_Process.json"])["id"], 342);
  for (const char* same : {"DMI_info.json", "Users.json", "List_Devices.json"}) {
    const auto carried = std::find_if(kCarried.begin(), kCarried.end(), [&](const auto& c) { return c.first == same; });
    EXPECT_EQ(read[same], carried->second) << same;
  }
}

struct ActionFailureCase {
  const char* name;
  Mode mode;
  bool enabled, active;  // Grafana's state before the run
  std::string verb;      // the action that fails
  Strings actions;       // every systemctl action run, the failed one last
};

class GrafanaActionFailures : public ::testing::TestWithParam<ActionFailureCase> {};

TEST_P(GrafanaActionFailures, EndTheSectionNamingTheAction) {
  const ActionFailureCase& c = GetParam();
  THost h;
  if (c.mode == Mode::Unconfigure) h.LayOutConfigured();
  h.ServiceStates(c.enabled, c.active);
  h.systemd.FailAction(c.verb, kGrafana);
  const platform::TResult<> status = h.Run(c.mode);
  ASSERT_FALSE(status);
  EXPECT_EQ(ExitCodeOf(status.error().Kind), ExitCode::Command);
  EXPECT_EQ(status.error().Message(), "exec: systemctl " + c.verb + " grafana.service");
  EXPECT_EQ(status.error().Why, "exit status 1");
  Strings actions;
  for (const std::string& action : h.commands.Actions()) {
    if (action.starts_with("systemctl ")) actions.push_back(action);
  }
  EXPECT_EQ(actions, c.actions);
  EXPECT_EQ(h.commands.Commands().back(), c.actions.back());
}

INSTANTIATE_TEST_SUITE_P(
    Section, GrafanaActionFailures,
    ::testing::Values(
        ActionFailureCase{"Enable", Mode::Configure, false, false, "enable", {"systemctl enable grafana.service"}},
        ActionFailureCase{"Start", Mode::Configure, true, false, "start", {"systemctl start grafana.service"}},
        ActionFailureCase{"Restart", Mode::Configure, true, true, "restart", {"systemctl restart grafana.service"}},
        ActionFailureCase{"Disable", Mode::Unconfigure, true, true, "disable", {"systemctl disable grafana.service"}},
        ActionFailureCase{"Stop", Mode::Unconfigure, true, true, "stop",
                          {"systemctl disable grafana.service", "systemctl stop grafana.service"}}),
    [](const ::testing::TestParamInfo<ActionFailureCase>& info) { return std::string(info.param.name); });

// A Grafana that does not come up (its binary gone, say) fails the section; where systemd runs,
// with the unit's journal lines since the restart. What configure wrote stays.
TEST(GrafanaSection, AGrafanaThatDoesNotComeUpFailsTheSection) {
  for (const bool booted : {false, true}) {
    SCOPED_TRACE(booted ? "booted" : "no systemd");
    THost h;
    h.systemd.Break(kGrafana, TFakeSystemd::Breakage::Fails);
    h.systemd.Journal(kGrafana, {"systemd[1]: grafana.service: Failed at step EXEC: No such file or directory"});
    if (booted) h.disk.PutDir("/run/systemd/system");
    const platform::TResult<> status = h.Run(Mode::Configure);
    ASSERT_FALSE(status);
    EXPECT_EQ(ExitCodeOf(status.error().Kind), ExitCode::Command);
    EXPECT_EQ(status.error().Message(), "grafana.service did not come up (systemctl restart)");
    EXPECT_EQ(status.error().Why, "ActiveState=failed SubState=failed Result=exit-code");
    EXPECT_EQ(status.error().Details,
              booted ? Strings{"systemd[1]: grafana.service: Failed at step EXEC: No such file or directory"}
                     : Strings{});
    const Strings trace = h.trace.Entries();
    EXPECT_EQ(trace.back().starts_with("query: journalctl -u grafana.service --since @"), booted) << trace.back();
    EXPECT_EQ(h.disk.Get(kAveraged), kAveragedText);
    EXPECT_EQ(h.systemd.ActiveState(kGrafana), "failed");
  }
}

}  // namespace
}  // namespace grafana
