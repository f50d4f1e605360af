#include "src/grafana/panel_ids.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace grafana {
namespace {

using nlohmann::json;
using nlohmann::ordered_json;

std::string Slurp(const std::filesystem::path& path) {
  std::stringstream text;
  text << std::ifstream(path).rdbuf();
  return text.str();
}

// Every panel id, top level and inside rows, in panel order.
template <typename Json>
void Ids(const Json& panels, std::vector<int64_t>& out) {
  for (const auto& p : panels) {
    if (p.contains("id") && p["id"].is_number_integer()) out.push_back(p["id"].template get<int64_t>());
    if (p.contains("panels")) Ids(p["panels"], out);
  }
}

// The catalogue dashboard as the fixtures hold it, with the carried pieces of the archive: the
// two ids that both use (40, 322) become the next above the highest (343), in panel order; no id
// occurs twice; the catalogue's and every other carried id stay.
TEST(PanelIds, RealCatalogueDashboardAndCarriedPanels) {
  const std::filesystem::path source = TAVI_SOURCE_DIR;
  const auto fixture = source / "tests" / "fixtures" / "node-exporter-full-1860.json";
  const json catalogue = json::parse(Slurp(fixture));
  std::vector<ordered_json> pieces;
  for (const char* name : {"DMI_info.json", "Warnings_n_Errors.json", "Users.json", "Active_System_Process.json",
                           "List_Devices.json"}) {
    pieces.push_back(ordered_json::parse(Slurp(source / "assets" / name)));
  }
  const std::vector<ordered_json> carried = pieces;

  const auto renumbered = MakeCarriedIdsUnique(catalogue, pieces);
  ASSERT_EQ(renumbered.size(), 2u);
  EXPECT_EQ((std::vector<int64_t>{renumbered[0].From, renumbered[0].To, renumbered[1].From, renumbered[1].To}),
            (std::vector<int64_t>{40, 344, 322, 345}));
  EXPECT_EQ(pieces[1]["panels"][0]["id"], 344);  // the warnings table
  EXPECT_EQ(pieces[3]["id"], 345);               // the processes row

  std::vector<int64_t> all, before, after;
  Ids(catalogue["panels"], all);
  const size_t own = all.size();
  ASSERT_GT(own, 100u);
  for (const auto& piece : pieces) Ids(ordered_json::array({piece}), all);
  std::map<int64_t, int> seen;
  for (int64_t id : all) EXPECT_EQ(++seen[id], 1) << "id " << id << " twice";
  // Apart from the two ids, each piece is as carried.
  for (size_t i = 0; i < pieces.size(); ++i) {
    ordered_json restored = pieces[i];
    if (i == 1) restored["panels"][0]["id"] = 40;
    if (i == 3) restored["id"] = 322;
    EXPECT_EQ(restored, carried[i]) << i;
  }
}

// Taken means by the catalogue anywhere, or by a carried panel before; a piece's references to
// its renumbered panels follow, references to others do not.
TEST(PanelIds, CollisionsAmongCarriedPanelsAndReferences) {
  const json catalogue = json::parse(R"({"panels": [{"id": 5}, {"id": 9, "panels": [{"id": 7}]}, {"id": "x"}]})");
  std::vector<ordered_json> pieces = {
      ordered_json::parse(R"({"id": 7, "panels": [{"id": 12}, {"id": 12, "title": "second"}]})"),
      ordered_json::parse(R"({"id": 3, "panels": [{"id": 5, "links": [{"url": "/d/a?viewPanel=5&x=55"},
                              {"url": "/d/a?editPanel=panel-5"}, {"url": "/d/a?viewPanel=50"}],
                              "targets": [{"panelId": 5}, {"panelId": 12}]}]})"),
      ordered_json::parse(R"({"title": "no id", "panels": [{"id": null}]})"),
  };
  const auto renumbered = MakeCarriedIdsUnique(catalogue, pieces);
  ASSERT_EQ(renumbered.size(), 3u);
  EXPECT_EQ(pieces[0]["id"], 13);                    // 7: the catalogue's, inside a row
  EXPECT_EQ(pieces[0]["panels"][0]["id"], 12);       // first of two: kept
  EXPECT_EQ(pieces[0]["panels"][1]["id"], 14);       // second: taken by the first
  const auto& inner = pieces[1]["panels"][0];
  EXPECT_EQ(inner["id"], 15);
  EXPECT_EQ(inner["links"][0]["url"], "/d/a?viewPanel=15&x=55");
  EXPECT_EQ(inner["links"][1]["url"], "/d/a?editPanel=panel-15");
  EXPECT_EQ(inner["links"][2]["url"], "/d/a?viewPanel=50");
  EXPECT_EQ(inner["targets"][0]["panelId"], 15);
  EXPECT_EQ(inner["targets"][1]["panelId"], 12);     // another piece's panel: not followed
  EXPECT_EQ(pieces[2]["panels"][0]["id"], nullptr);
}

}  // namespace
}  // namespace grafana
