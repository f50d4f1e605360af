#include "src/grafana/source_text.h"

#include <gtest/gtest.h>

#include "testing/results.h"

namespace grafana {
namespace {

using platform::FailureText;

struct Case {
  const char* text;
  std::string want;  // "": a dashboard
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
  for (const Case& c : cases) EXPECT_EQ(FailureText(CheckSourceDashboard(c.text)), c.want) << c.text;
  EXPECT_TRUE(platform::Ok(CheckSourceDashboard(R"({"panels": [], )" + vars + "}")));
  EXPECT_TRUE(platform::Ok(CheckSourceDashboard("\n {\"title\": \"x\", \"panels\": [{\"id\": 1}], " + vars + "}\n")));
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
    std::string want;  // "": trusted
  } cases[] = {
      {"root's, 0644 in 0755", file, dir, ""},
      {"0600 in 0700", {Kind::File, 10, 0600, 0, 0}, {Kind::Directory, 0, 0700, 0, 0}, ""},
      {"group root's but writable by it", {Kind::File, 10, 0664, 0, 0}, dir,
       "the file is writable by others (mode 0664)"},
      {"planted: nobody's, 0666", {Kind::File, 10, 0666, 65534, 65534}, dir, "the file is not root's (owner 65534)"},
      {"root's file in nobody's directory", file, {Kind::Directory, 0, 0755, 65534, 0},
       "the directory is not root's (owner 65534)"},
      {"a directory anyone can write to", file, {Kind::Directory, 0, 01777, 0, 0},
       "the directory is writable by others (mode 1777)"},
      {"root's, but no regular file", {Kind::Other, 0, 0644, 0, 0}, dir, "not a regular file"},
  };
  for (const auto& c : cases) EXPECT_EQ(FailureText(TrustedCache(c.file, c.dir)), c.want) << c.name;
}

// The download writes the body to the file itself and gives curl's error line as its output.
TEST(SourceDashboard, DownloadKeepsTheLimitsAndNamesTheFile) {
  const platform::TCommand download = curl::Download(kCatalogueDashboard, "/tmp/it's here");
  EXPECT_EQ(download.Argv, (std::vector<std::string>{"curl", "--fail", "--silent", "--show-error", "--connect-timeout",
                                                     "15", "--speed-limit", "1024", "--speed-time", "30", "--max-time",
                                                     "300", "-o", "/tmp/it's here", kCatalogueDashboard}));
  EXPECT_TRUE(download.JoinErrors);
}

}  // namespace
}  // namespace grafana
