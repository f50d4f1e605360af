#include "src/grafana/home_text.h"

#include <gtest/gtest.h>

#include <string>

#include "testing/results.h"

namespace grafana {
namespace {

using grafana::DumpHome;
using grafana::ParseHome;
using grafana::THomeDoc;
using grafana::TrimHome;

// Parse, trim and dump as the step does; fails the test on an error.
std::string Edit(const std::string& text, bool* removed = nullptr) {
  auto home = ParseHome(text);
  EXPECT_TRUE(platform::Ok(home));
  if (!home) return "";
  const bool r = TrimHome(*home);
  if (removed) *removed = r;
  const auto out = DumpHome(*home);
  EXPECT_TRUE(platform::Ok(out));
  return out.value_or("");
}

// Grafana's shipped home dashboard, in its pretty-printed form.
const std::string kShipped = R"({
  "editable": false,
  "uid": "home",
  "version": 3,
  "links": [],
  "panels": [
    {"datasource": null, "gridPos": {"h": 3, "w": 24, "x": 0, "y": 0}, "id": 1, "title": "", "transparent": false,
     "type": "welcome"},
    {"datasource": null, "folderId": 0, "gridPos": {"h": 15, "w": 12, "x": 0, "y": 4}, "id": 3, "links": [],
     "options": {"showStarred": true, "showRecentlyViewed": true, "showSearch": false, "showHeadings": true,
                 "folderId": 0, "maxItems": 30, "tags": [], "query": ""},
     "pluginVersion": "9.2.0", "title": "Dashboards", "type": "dashlist"},
    {"datasource": null, "gridPos": {"h": 15, "w": 12, "x": 12, "y": 4}, "id": 4, "links": [],
     "options": {"feedUrl": "https://grafana.com/blog/news.xml"}, "title": "Latest from the blog", "type": "news"}
  ],
  "schemaVersion": 22,
  "title": "Home & <start>"
})";

TEST(HomeEdit, ShippedDashboardKeepsEverythingButTheNewsPanel) {
  bool removed = false;
  const std::string out = Edit(kShipped, &removed);
  EXPECT_TRUE(removed);
  EXPECT_EQ(out,
            R"({"editable":false,"uid":"home","version":3,"links":[],"panels":[)"
            R"({"datasource":null,"gridPos":{"h":3,"w":24,"x":0,"y":0},"id":1,"title":"","transparent":false,"type":"welcome"},)"
            R"({"datasource":null,"folderId":0,"gridPos":{"h":8,"w":24,"y":12},"id":3,"links":[],)"
            R"("options":{"showStarred":true,"showRecentlyViewed":true,"showSearch":false,"showHeadings":true,)"
            R"("folderId":0,"maxItems":30,"tags":[],"query":""},"pluginVersion":"9.2.0","title":"Dashboards","type":"dashlist"}],)"
            R"("schemaVersion":22,"title":"Home \u0026 \u003cstart\u003e"})");
  // The written text reads back to the same dashboard, and a second run changes nothing.
  EXPECT_EQ(Edit(out, &removed), out);
  EXPECT_FALSE(removed);
}

struct PanelsCase {
  std::string name;
  std::string panels;  // the panels list as input
  std::string want;    // the panels list as written
  bool removed;
};

class PanelWalk : public ::testing::TestWithParam<PanelsCase> {};

TEST_P(PanelWalk, Edits) {
  const auto& c = GetParam();
  bool removed = false;
  EXPECT_EQ(Edit(R"({"panels":)" + c.panels + "}", &removed), R"({"panels":)" + c.want + "}");
  EXPECT_EQ(removed, c.removed);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PanelWalk,
    ::testing::Values(
        PanelsCase{"OnlyFirstNewsGoes",
                   R"([{"type":"welcome"},{"type":"dashlist","gridPos":{"h":1,"w":2,"x":3,"y":4}},{"type":"news","id":7},)"
                   R"({"type":"dashlist","gridPos":{"h":1,"w":2,"x":3,"y":4}},{"type":"news","id":9}])",
                   R"([{"type":"welcome"},{"type":"dashlist","gridPos":{"h":8,"w":24,"y":12}},)"
                   R"({"type":"dashlist","gridPos":{"h":1,"w":2,"x":3,"y":4}},{"type":"news","id":9}])",
                   true},
        PanelsCase{"NoNewsMovesEveryList",
                   R"([{"type":"dashlist"},{"id":2,"type":"dashlist","gridPos":{"x":5,"y":0,"w":1,"h":1}}])",
                   R"([{"type":"dashlist","gridPos":{"h":8,"w":24,"y":12}},{"id":2,"type":"dashlist","gridPos":{"h":8,"w":24,"y":12}}])",
                   false},
        // Other panels keep their position exactly as written, zeros included.
        PanelsCase{"OtherPanelsUntouched", R"([{"type":"graph","gridPos":{"x":0,"y":0,"h":1,"w":1}}])",
                   R"([{"type":"graph","gridPos":{"x":0,"y":0,"h":1,"w":1}}])", false},
        // Members of a position other than h, w, x and y stay after the new ones.
        PanelsCase{"PositionExtrasKept", R"([{"gridPos":{"static":true,"x":1},"type":"dashlist"}])",
                   R"([{"gridPos":{"h":8,"w":24,"y":12,"static":true},"type":"dashlist"}])", false},
        PanelsCase{"NullsAreNotSet", R"([{"type":null,"gridPos":null},{"type":"dashlist","gridPos":null}])",
                   R"([{"type":null,"gridPos":null},{"type":"dashlist","gridPos":{"h":8,"w":24,"y":12}}])", false},
        PanelsCase{"TypeIsCaseSensitive", R"([{"type":"News"},{"type":"DashList"}])", R"([{"type":"News"},{"type":"DashList"}])",
                   false},
        PanelsCase{"EmptyList", "[]", "[]", false},
        PanelsCase{"NullList", "null", "null", false}),
    [](const auto& info) { return info.param.name; });

// Without panels there is nothing to edit; the dashboard is written as it was, compacted.
TEST(HomeEdit, NoPanelsMemberIsNotAdded) {
  EXPECT_EQ(Edit("{ \"title\" : \"x\",\n \"n\": [1, 2.5, -3e2, 18446744073709551615] }"),
            R"({"title":"x","n":[1,2.5,-300.0,18446744073709551615]})");
}

TEST(HomeEdit, OutputIsOneCompactLineWithEscapes) {
  const std::string out = Edit(R"({"title":"a<b>&c \"q\" \n é \u2603","panels":[{"type":"text","content":"<br>"}]})");
  EXPECT_EQ(out, "{\"title\":\"a\\u003cb\\u003e\\u0026c \\\"q\\\" \\n é ☃\",\"panels\":[{\"type\":\"text\",\"content\":\"\\u003cbr\\u003e\"}]}");
  EXPECT_EQ(out.find('\n'), std::string::npos);
}

// Text that cannot be written as JSON (not UTF-8) is an error value, not an exception.
TEST(HomeEdit, DumpRefusesBrokenText) {
  THomeDoc home = THomeDoc::object();
  home["title"] = "Home \xff";
  EXPECT_FALSE(DumpHome(home));
}

class BadHome : public ::testing::TestWithParam<std::string> {};

TEST_P(BadHome, IsRefused) {
  EXPECT_FALSE(ParseHome(GetParam())) << GetParam();
}

INSTANTIATE_TEST_SUITE_P(Cases, BadHome,
                         ::testing::Values("", "{", "{\"panels\":[]} x", "not json", "[]", "null", "\"home\"",
                                           R"({"panels":{}})", R"({"panels":"x"})", R"({"panels":[1]})",
                                           R"({"panels":[null]})", R"({"panels":[{"type":"news"},[]]})",
                                           R"({"panels":[{"type":5}]})", R"({"panels":[{"type":["news"]}]})",
                                           R"({"panels":[{"gridPos":[]}]})", R"({"panels":[{"gridPos":"x"}]})",
                                           R"({"panels":[{"gridPos":{"h":1.5}}]})",
                                           R"({"panels":[{"gridPos":{"w":"8"}}]})",
                                           R"({"panels":[{"gridPos":{"x":true}}]})",
                                           R"({"panels":[{"gridPos":{"y":9223372036854775808}}]})",
                                           // A bad panel after the news panel still refuses the file.
                                           R"({"panels":[{"type":"news"},{"type":1}]})"));

TEST(HomeEdit, IntegerBoundsAndOtherMembersAccepted) {
  for (const std::string text : {R"({"panels":[{"gridPos":{"h":-1,"y":9223372036854775807,"static":"yes"}}]})",
                                 R"({"panels":[{"type":"","options":{"a":1}}],"other":[1,"x",null]})"}) {
    EXPECT_TRUE(platform::Ok(ParseHome(text))) << text;
  }
}

// The alerts panel goes on top with the others moved down; a second run (remove, trim, add)
// gives the same dashboard, and the title is the one handed in.
TEST(AlertsPanel, OnTopOnceAndTheSameOnEveryRun) {
  auto once = [](const std::string& text, const std::string& title) {
    THomeDoc home = ParseHome(text).value_or(THomeDoc());
    RemoveAlertsPanel(home);
    TrimHome(home);
    EXPECT_TRUE(platform::Ok(AddAlertsPanel(home, title)));
    return DumpHome(home).value_or("");
  };
  const std::string first = once(kShipped, "Активные оповещения");
  EXPECT_EQ(once(first, "Активные оповещения"), first);
  const auto home = ParseHome(first);
  ASSERT_TRUE(platform::Ok(home));
  const THomeDoc& panels = (*home)["panels"];
  ASSERT_EQ(panels.size(), 3u);
  EXPECT_EQ(panels[0]["type"], "table");
  EXPECT_EQ(panels[0]["title"], "Активные оповещения");
  EXPECT_NE(panels[0]["targets"][0]["expr"].get<std::string>().find("ALERTS{alertstate=\"firing\"}"),
            std::string::npos);
  const int height = panels[0]["gridPos"]["h"];
  EXPECT_EQ(panels[1]["gridPos"]["y"], 0 + height);   // the welcome banner
  EXPECT_EQ(panels[2]["gridPos"]["y"], 12 + height);  // the dashboard list where the trim puts it
  // A dashboard without panels gets the one panel.
  THomeDoc bare = ParseHome(R"({"title": "t"})").value_or(THomeDoc());
  ASSERT_TRUE(platform::Ok(AddAlertsPanel(bare, "Firing alerts")));
  EXPECT_EQ(bare["panels"].size(), 1u);
}

}  // namespace
}  // namespace grafana
