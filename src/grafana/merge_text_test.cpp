#include "src/grafana/merge_text.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace fs = std::filesystem;
using nlohmann::json;

namespace grafana {
namespace {

// Runs the generated script for real (bash, jq), in directories whose names carry a blank, a
// quote and a dollar sign.
class MergeScriptTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = fs::temp_directory_path() / ("merge test " + std::to_string(::getpid()));
    fs::remove_all(root_);
    assets_ = root_ / "it's $HOME \"$(touch pwned)\" assets";
    fs::create_directories(assets_);
    Write(assets_ / "header.json", R"({"type": "row", "id": null})");
    Write(assets_ / "DMI_info.json", R"({"id": 317, "type": "table", "gridPos": {"h": 4, "w": 24, "x": 0, "y": 0}})");
    int y = 8;
    for (const char* name : {"Warnings_n_Errors", "Users", "Active_System_Process", "List_Devices"})
      Write(assets_ / (std::string(name) + ".json"),
            json{{"type", "row"}, {"title", name}, {"gridPos", {{"y", y++}}}}.dump());
  }
  void TearDown() override { fs::remove_all(root_); }

  static void Write(const fs::path& p, const std::string& text) { std::ofstream(p) << text; }
  static std::string Read(const fs::path& p) {
    std::stringstream s;
    s << std::ifstream(p).rdbuf();
    return s.str();
  }

  // Runs the script as the step does, with bash, on source as the catalogue dashboard.
  int Run(const std::string& source) {
    Write(assets_ / kSourceName, source);
    const fs::path script = assets_ / "merge.sh";
    Write(script, MergeScript() + "\n");
    const platform::TCommand merge = bash::Script(script.string(), {assets_.string()});
    EXPECT_EQ(merge.Argv, (std::vector<std::string>{"bash", script.string(), assets_.string()}));
    std::string line = "cd " + Quote(root_.string()) + " && bash " + Quote(script.string()) + " " +
                       Quote(assets_.string()) + " 2>/dev/null";
    int status = std::system(("bash -c " + Quote(line)).c_str());
    return WEXITSTATUS(status);
  }
  static std::string Quote(const std::string& s) {
    std::string out = "'";
    for (char c : s) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
  }
  fs::path Dashboard() const { return assets_ / kMergedName; }

  fs::path root_, assets_;
};

json SourceWithPanels(int n) {
  json panels = json::array();
  for (int i = 0; i < n; ++i) panels.push_back({{"id", i}, {"type", "timeseries"}, {"gridPos", {{"y", i}}}});
  return {{"title", "Node Exporter Full"}, {"uid", "rYdddlPWk"}, {"panels", panels}};
}

TEST_F(MergeScriptTest, SplicesCarriedPanelsAndKeepsEveryOtherKey) {
  json source = SourceWithPanels(14);
  source["panels"][0] = {{"id", 0}, {"type", "gauge"}, {"gridPos", {{"x", 3}}}};  // no y, no fieldConfig
  source["panels"][1]["fieldConfig"] = {{"defaults", {{"decimals", 3}, {"unit", "percent"}}}};
  source["panels"][13] = {{"id", 13}, {"type", "row"}, {"gridPos", {{"y", 40}}},
                          {"panels", {{{"type", "gauge"}, {"id", 99}}}}};
  source["templating"] = {{"list", {{{"name", "node"}}, {{"name", "job"}}}}};
  ASSERT_EQ(Run(source.dump()), 0);

  json out = json::parse(Read(Dashboard()));
  EXPECT_EQ(out["title"], "Node Exporter Full");
  EXPECT_EQ(out["templating"], source["templating"]);
  std::vector<json> ids;
  for (const auto& p : out["panels"]) ids.push_back(p.contains("title") && p["type"] == "row" ? p["title"] : p["id"]);
  const std::vector<json> expected = {317, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, "Warnings_n_Errors", "Users",
                                      "Active_System_Process", "List_Devices", 12, 13};
  EXPECT_EQ(ids, expected);
  EXPECT_EQ(out["panels"][1]["gridPos"], (json{{"x", 3}, {"y", 4}}));  // missing y counts as 0
  EXPECT_EQ(out["panels"][1]["fieldConfig"]["defaults"]["decimals"], 1);
  EXPECT_EQ(out["panels"][2]["fieldConfig"]["defaults"], (json{{"decimals", 3}, {"unit", "percent"}}));
  EXPECT_EQ(out["panels"][12]["gridPos"]["y"], 11 + 4);
  EXPECT_EQ(out["panels"][17]["gridPos"]["y"], 12 + 8);
  EXPECT_EQ(out["panels"][18]["gridPos"]["y"], 40 + 8);
  EXPECT_FALSE(out["panels"][18]["panels"][0].contains("fieldConfig"));  // nested gauges are left alone
  EXPECT_FALSE(fs::exists(root_ / "pwned"));
}

// The step moves the dashboard into place only when the script succeeded.
TEST_F(MergeScriptTest, BadSourceFails) {
  EXPECT_NE(Run("<html>not json</html>"), 0);
  EXPECT_EQ(Run(SourceWithPanels(3).dump()), 0);
}

}  // namespace
}  // namespace grafana
