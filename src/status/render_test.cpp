#include "src/status/render.h"

#include <gtest/gtest.h>

#include "src/status/status.h"

namespace status {
namespace {

TReport Sample(size_t downLines) {
  TCheck targets{"targets", CheckState::Warn, "targets in 1 jobs: 0 up, " + std::to_string(downLines) + " down"};
  for (size_t i = 0; i < downLines; ++i) targets.Lines.push_back("node_" + std::to_string(i) + " down");
  return {{{"node-exporter", "Node exporter", false, {{"installed", CheckState::Skip, "not installed"}}},
           {"prometheus", "Prometheus", true, {{"unit", CheckState::Ok, "prometheus enabled and active"}, targets}}}};
}

TEST(StatusText, OneLinePerCheckUnderItsSectionAndTheCounts) {
  EXPECT_EQ(RenderText(Sample(2), false),
            "Node exporter\n"
            "  [skip] not installed\n"
            "Prometheus\n"
            "  [ok  ] prometheus enabled and active\n"
            "  [warn] targets in 1 jobs: 0 up, 2 down\n"
            "         node_0 down\n"
            "         node_1 down\n"
            "ok: 1, warn: 1, fail: 0\n");
}

TEST(StatusText, AtMostTwentyLinesBelowACheck) {
  for (size_t lines : {20u, 21u, 1000u}) {
    SCOPED_TRACE(lines);
    const std::string text = RenderText(Sample(lines), false);
    EXPECT_NE(text.find("node_19 down\n"), std::string::npos);
    EXPECT_EQ(text.find("node_20 down"), std::string::npos);
    const std::string more = "and " + std::to_string(lines - 20) + " more\n";
    EXPECT_EQ(text.find(more) != std::string::npos, lines > 20) << text;
  }
}

// Colour only when asked for; a service's text cannot move the cursor or recolour the terminal.
TEST(StatusText, ColourOnRequestAndNoControlsFromServices) {
  TReport report = Sample(1);
  report.Sections[1].Checks[1].Lines[0] = "node_0: \x1b[2J\x1b]0;owned\x07 \xc2\x9b" "31m and\nmore";
  const std::string plain = RenderText(report, false);
  EXPECT_EQ(plain.find('\x1b'), std::string::npos);
  EXPECT_NE(plain.find("node_0: ?[2J?]0;owned? ?31m and?more\n"), std::string::npos) << plain;
  const std::string coloured = RenderText(report, true);
  EXPECT_NE(coloured.find("\x1b[33m[warn]\x1b[0m"), std::string::npos);
  EXPECT_EQ(coloured.find("\x1b[2J"), std::string::npos);
}

// A label that turns the rest of the line around (a right-to-left override) is masked too.
TEST(StatusText, NoBidirectionalOverridesFromServices) {
  TReport report = Sample(1);
  report.Sections[1].Checks[1].Text = "alert \u202eputs ok\u202c";
  report.Sections[1].Checks[1].Lines[0] = "node_0 \u2067lie\u2069";
  const std::string plain = RenderText(report, false);
  EXPECT_NE(plain.find("[warn] alert ?puts ok?\n         node_0 ?lie?\n"), std::string::npos) << plain;
}

TEST(StatusJson, SchemaOfSectionsAndChecks) {
  TReport report = Sample(1);
  report.Sections[1].Checks[1].Details = {{"targets_down", {{{"instance", "10.0.0.5:9100"}}}}};
  const nlohmann::json doc = nlohmann::json::parse(RenderJson(report));
  EXPECT_EQ(doc["state"], "warn");
  EXPECT_EQ(doc["counts"], (nlohmann::json{{"ok", 1}, {"warn", 1}, {"fail", 0}, {"skip", 1}}));
  EXPECT_EQ(doc["sections"][0], (nlohmann::json{{"id", "node-exporter"},
                                                 {"title", "Node exporter"},
                                                 {"installed", false},
                                                 {"state", "skip"},
                                                 {"checks", {{{"id", "installed"}, {"state", "skip"}, {"text", "not installed"}}}}}));
  const nlohmann::json& targets = doc["sections"][1]["checks"][1];
  EXPECT_EQ(targets["id"], "targets");
  EXPECT_EQ(targets["targets_down"][0]["instance"], "10.0.0.5:9100");
  // Bytes that are no UTF-8 (from a file or a service) do not stop the document.
  report.Sections[1].Checks[0].Text = "bad \xff byte";
  EXPECT_NO_THROW(nlohmann::json::parse(RenderJson(report)));
}

TEST(StatusExit, FollowsTheWorstState) {
  const std::pair<std::vector<CheckState>, int> cases[] = {
      {{}, 0},
      {{CheckState::Skip, CheckState::Ok}, 0},
      {{CheckState::Ok, CheckState::Warn, CheckState::Skip}, 1},
      {{CheckState::Fail, CheckState::Warn}, 3},
      {{CheckState::Ok, CheckState::Fail}, 3},
  };
  for (const auto& [states, exit] : cases) {
    TReport report{{{"s", "S"}}};
    for (CheckState s : states) report.Sections[0].Checks.push_back({"c", s, "t"});
    EXPECT_EQ(StatusExit(report), exit);
  }
}

TEST(StatusLimits, FromTheEnvironment) {
  EXPECT_EQ(LimitsFrom(nullptr)->Connect.count(), 2000);
  EXPECT_EQ(LimitsFrom(nullptr)->Total.count(), 5000);
  const auto set = LimitsFrom("200ms,1.5s");
  ASSERT_TRUE(set);
  EXPECT_EQ(set->Connect.count(), 200);
  EXPECT_EQ(set->Total.count(), 1500);
  for (const char* bad : {"", "2s", "2s,", ",5s", "0,5s", "2s,x", "-1s,5s"}) EXPECT_FALSE(LimitsFrom(bad)) << bad;
}

}  // namespace
}  // namespace status
