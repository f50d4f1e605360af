#include "src/grafana/ini_text.h"

#include <gtest/gtest.h>

namespace grafana {
namespace {

TEST(IniValue, AsGrafanaReadsIt) {
  const struct {
    const char* name;
    std::string ini;
    std::optional<std::string> port;
  } cases[] = {
      {"plain", "[server]\nhttp_port = 3001\n", "3001"},
      {"semicolon comment", "[server]\nhttp_port = 3001 ; the old port was 3000\n", "3001"},
      {"hash comment", "[server]\nhttp_port = 3001 # moved\n", "3001"},
      {"comment without a blank", "[server]\nhttp_port = 3001;x\n", "3001"},
      {"double quotes", "[server]\nhttp_port = \"3001\"\n", "3001"},
      {"single quotes", "[server]\nhttp_port = '3001'\n", "3001"},
      {"quotes and a comment", "[server]\nhttp_port = \"3001\" ; quoted\n", "3001"},
      {"backquotes keep what is inside", "[server]\nhttp_port = `3001`\n", "3001"},
      {"colon as the delimiter", "[server]\nhttp_port: 3001\n", "3001"},
      {"section with blanks", "[ server ]\r\nhttp_port = 3001\r\n", "3001"},
      {"commented out", "[server]\n;http_port = 3001\n# http_port = 3002\n", std::nullopt},
      {"other section", "[database]\nhttp_port = 3001\n", std::nullopt},
      {"the last wins", "[server]\nhttp_port = 3001\nhttp_port = 3002\n", "3002"},
      {"empty value", "[server]\nhttp_port =\n", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(IniValue(c.ini, "server", "http_port"), c.port) << c.name;
}

}  // namespace
}  // namespace grafana
