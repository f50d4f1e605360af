#include "src/grafana/provisioning_text.h"

#include <gtest/gtest.h>

#include <sstream>
#include <vector>


namespace grafana {
namespace {

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> out;
  std::stringstream in(text);
  for (std::string line; std::getline(in, line);) out.push_back(line);
  return out;
}

size_t Indent(const std::string& line) { return line.find_first_not_of(' '); }

TEST(ProvisioningTextTest, DatasourceFile) {
  EXPECT_EQ(DatasourceYaml(),
            "\napiVersion: 1\n\ndatasources:\n"
            "  - name: 'Prometheus'\n"
            "    type: prometheus\n"
            "    access: proxy\n"
            "    url: http://localhost:9090\n"
            "    version: 1\n"
            "    editable: true\n");
}

TEST(ProvisioningTextTest, ProviderKeysInOrderEachBehindItsCommentAndPathFromDataDir) {
  const auto lines = Lines(DashboardProviderYaml("/srv/grafana data"));
  ASSERT_GE(lines.size(), 5u);
  EXPECT_EQ(lines[0], "");
  EXPECT_EQ(lines[1], "apiVersion: 1");
  EXPECT_EQ(lines[2], "");
  EXPECT_EQ(lines[3], "providers:");

  std::vector<std::string> settings;
  for (size_t i = 4; i < lines.size(); ++i) {
    const std::string& line = lines[i];
    if (line[Indent(line)] == '#') continue;
    settings.push_back(line);
    const bool isOption = Indent(line) == 6;
    const bool isOptions = line == "    options:";
    if (isOption || isOptions) continue;
    // Every key of the item but options has a comment line of its own indentation right before it.
    const std::string& before = lines[i - 1];
    EXPECT_EQ(Indent(before), line.rfind("  - ", 0) == 0 ? 2u : 4u) << line;
    EXPECT_NE(before.find("# <"), std::string::npos) << line;
  }
  const std::vector<std::string> expected = {
      "  - name: 'Tavi dashboards'", "    orgId: 1",          "    folder: 'Tavi'",
      "    folderUid: ''",           "    type: file",        "    disableDeletion: false",
      "    updateIntervalSeconds: 6", "    allowUiUpdates: true", "    options:",
      "      path: /srv/grafana data/dashboards", "      foldersFromFilesStructure: true"};
  EXPECT_EQ(settings, expected);
}

}  // namespace
}  // namespace grafana
