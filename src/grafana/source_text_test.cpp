#include "src/grafana/source_text.h"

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

// A kept copy is used only when no one but root can have put it there or changed it.
TEST(SourceDashboard, TrustedCacheIsRootsAlone) {
  using platform::Kind;
  using platform::TStat;
  const TStat dir{Kind::Directory, 0, 0755, 0, 0};
  const TStat file{Kind::File, 10, 0644, 0, 0};
  const struct {
    const char* name;
    TStat file, dir;
    utils::Error want;
  } cases[] = {
      {"root's, 0644 in 0755", file, dir, std::nullopt},
      {"0600 in 0700", {Kind::File, 10, 0600, 0, 0}, {Kind::Directory, 0, 0700, 0, 0}, std::nullopt},
      {"group root's but writable by it", {Kind::File, 10, 0664, 0, 0}, dir,
       "the file is writable by others (mode 0664)"},
      {"planted: nobody's, 0666", {Kind::File, 10, 0666, 65534, 65534}, dir, "the file is not root's (owner 65534)"},
      {"root's file in nobody's directory", file, {Kind::Directory, 0, 0755, 65534, 0},
       "the directory is not root's (owner 65534)"},
      {"a directory anyone can write to", file, {Kind::Directory, 0, 01777, 0, 0},
       "the directory is writable by others (mode 1777)"},
      {"root's, but no regular file", {Kind::Other, 0, 0644, 0, 0}, dir, "not a regular file"},
  };
  for (const auto& c : cases) EXPECT_EQ(UntrustedCache(c.file, c.dir), c.want) << c.name;
}

TEST(SourceDashboard, DownloadCommandQuotesAndKeepsTheLimits) {
  EXPECT_EQ(DownloadCommand(kCatalogueDashboard, "/tmp/it's here"),
            "curl --fail --silent --show-error --connect-timeout 15 --speed-limit 1024 --speed-time 30 --max-time 300 "
            "'https://grafana.com/api/dashboards/1860/revisions/33/download' 2>&1 >'/tmp/it'\\''s here'");
}

}  // namespace
}  // namespace grafana
