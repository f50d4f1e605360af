#include "src/gates.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct SelectCase {
  std::string value;
  std::string sections;  // initials of the sections selected, in gate order
};

std::string Selected(const std::string& value) {
  std::string out;
  for (const auto& [name, initial] : {std::pair{"node-exporter", 'n'}, {"prometheus", 'p'}, {"grafana", 'g'}}) {
    if (Selects(value, name)) out += initial;
  }
  return out;
}

TEST(Gates, SectionWordsSelectExactlyThoseSectionsAndEverythingElseKeepsTheLetters) {
  const SelectCase cases[] = {
      // words, alone or listed, in any case
      {"node-exporter", "n"},
      {"prometheus", "p"},
      {"grafana", "g"},
      {"GRAFANA", "g"},
      {"Node-Exporter", "n"},
      {"node-exporter,grafana", "ng"},
      {"grafana,node-exporter", "ng"},
      {"prometheus, grafana", "pg"},
      {"grafana,", "g"},
      {"node-exporter,prometheus,grafana", "npg"},
      // letters anywhere, as before
      {"npg", "npg"},
      {"n", "n"},
      {"PG", "pg"},
      {"node", "n"},
      {"prom", "p"},
      {"grafana-server", "ng"},
      {"node-exporter,x", "np"},
      {"nodeexporter", "np"},
      {"x", ""},
      {"", ""},
      {",", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(Selected(c.value), c.sections) << "\"" << c.value << "\"";
}

TEST(Gates, ConfigureWinsOverUnconfigure) {
  TOptions both;
  both.Configure = "grafana";
  both.Unconfigure = "g";
  EXPECT_EQ(SelectedMode(both, "grafana"), Mode::Configure);
  EXPECT_EQ(SelectedMode(both, "node-exporter"), std::nullopt);
  TOptions split;
  split.Configure = "node-exporter";
  split.Unconfigure = "prometheus";
  EXPECT_EQ(SelectedMode(split, "node-exporter"), Mode::Configure);
  EXPECT_EQ(SelectedMode(split, "prometheus"), Mode::Unconfigure);
  EXPECT_EQ(SelectedMode(split, "grafana"), std::nullopt);
}

// A comma says a list of names was meant: a typo in it must not fall back to the letters, which
// would select every section whose letter the value holds ("node-exporter,gra" holds n, p, g).
TEST(Gates, AListThatNamesSomethingElseIsRefused) {
  const std::pair<std::string, bool> cases[] = {
      {"grafana,prometheus", true}, {"Grafana, node-exporter", true}, {"grafana,", true},
      {"npg", true},                {"", true},                       {"node", true},
      {"node-exporter,gra", false}, {"n,p", false},                   {",", false},
  };
  for (const auto& [value, fine] : cases) {
    const TStatus status = CheckSectionList("c", value);
    EXPECT_EQ(!status, fine) << value;
    if (status) {
      EXPECT_EQ(status->Code, ExitCode::BadUsage);
      EXPECT_EQ(status->Message, "-c: not a list of section names");
    }
  }
}

}  // namespace
