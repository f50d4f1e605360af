#include "src/grafana/home_link.h"

#include <gtest/gtest.h>

namespace grafana {
namespace {

TEST(HomeLink, RootUrlAsGrafanaFillsItInWithThisHostForLocalhost) {
  const std::pair<const char*, const char*> cases[] = {
      {"", "http://monitor:3000/"},
      {"[server]\nhttp_port = 3001 ; mine\n", "http://monitor:3001/"},
      {"[server]\nprotocol = https\ndomain = grafana.example.org\n", "https://grafana.example.org:3000/"},
      {"[server]\nroot_url = https://example.org/grafana/\n", "https://example.org/grafana/"},
      {"[server]\nroot_url = %(protocol)s://%(domain)s/g/\ndomain = dash.example.org\n", "http://dash.example.org/g/"},
      {"[server]\n;root_url = https://no/\n", "http://monitor:3000/"},
      {"[smtp]\nroot_url = https://other/\n", "http://monitor:3000/"},
  };
  for (const auto& [ini, want] : cases) EXPECT_EQ(HomeLink(ini, "monitor"), want) << ini;
}

}  // namespace
}  // namespace grafana
