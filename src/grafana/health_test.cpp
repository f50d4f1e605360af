#include "src/grafana/health.h"

#include <gtest/gtest.h>

namespace grafana {
namespace {

TEST(GrafanaUrl, FromIniAndEnvironment) {
  const struct {
    const char* name;
    std::string ini;
    std::map<std::string, std::string> env;
    std::string url;
  } cases[] = {
      {"defaults", "", {}, "http://127.0.0.1:3000"},
      {"server section", "[server]\n;http_port = 1\nprotocol = https\nhttp_port = 3443\n", {}, "https://127.0.0.1:3443"},
      {"other sections do not count", "[database]\nhttp_port = 1\n[server]\n# http_port = 2\n", {}, "http://127.0.0.1:3000"},
      {"environment wins", "[server]\nhttp_port = 3443\n", {{"GF_SERVER_HTTP_PORT", "3100"}}, "http://127.0.0.1:3100"},
      {"no port", "[server]\nhttp_port = 3000@example.org\n", {}, "http://127.0.0.1:3000"},
      {"inline comment and quotes", "[server]\nprotocol = \"https\" # TLS\nhttp_port = 3001 ; moved\n", {},
       "https://127.0.0.1:3001"},
      {"empty environment value", "[server]\nhttp_port = 3443\n", {{"GF_SERVER_HTTP_PORT", ""}}, "http://127.0.0.1:3443"},
  };
  for (const auto& c : cases) EXPECT_EQ(GrafanaUrl(c.ini, c.env), c.url) << c.name;
}

}  // namespace
}  // namespace grafana
