#include "src/grafana/source_dashboard.h"

#include <gtest/gtest.h>

namespace grafana {
namespace {

struct Case {
  const char* text;
  utils::Error want;
};

// A dashboard the carried panels fit into, or why a text is none.
TEST(SourceDashboard, WhatCountsAsADashboard) {
  const std::string vars = R"("templating": {"list": [{"name": "DS_PROMETHEUS"}, {"name": "job"}, {"name": "node"}]})";
  const Case cases[] = {
      {"", "not JSON"},
      {"<!DOCTYPE html><html><body>502 Bad Gateway</body></html>", "not JSON"},
      {R"({"panels": [])", "not JSON"},
      {"[]", "not a JSON object"},
      {R"({"dashboard": {"panels": []}})", "no panels array"},
      {R"({"panels": {}})", "no panels array"},
      {R"({"panels": []})", "no template variable DS_PROMETHEUS, job, node"},
      {R"({"panels": [], "templating": {"list": [{"name": "node"}, "job", {"name": 1}]}})",
       "no template variable DS_PROMETHEUS, job"},
      {R"({"panels": [], "templating": {"list": {"name": "node"}}})", "no template variable DS_PROMETHEUS, job, node"},
  };
  for (const Case& c : cases) EXPECT_EQ(CheckSourceDashboard(c.text), c.want) << c.text;
  EXPECT_EQ(CheckSourceDashboard(R"({"panels": [], )" + vars + "}"), std::nullopt);
  EXPECT_EQ(CheckSourceDashboard("\n {\"title\": \"x\", \"panels\": [{\"id\": 1}], " + vars + "}\n"), std::nullopt);
}

TEST(SourceDashboard, DownloadCommandQuotesAndKeepsTheLimits) {
  EXPECT_EQ(DownloadCommand(kCatalogueDashboard, "/tmp/it's here"),
            "curl --fail --silent --show-error --connect-timeout 15 --speed-limit 1024 --speed-time 30 --max-time 300 "
            "'https://grafana.com/api/dashboards/1860/revisions/33/download' 2>&1 >'/tmp/it'\\''s here'");
}

}  // namespace
}  // namespace grafana
