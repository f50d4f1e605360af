#include "utils/path.h"

#include <gtest/gtest.h>

#include <utility>

namespace utils {
namespace {

TEST(ParentDir, LexicalParent) {
  const std::pair<const char*, const char*> cases[] = {
      {"/etc/grafana/provisioning", "/etc/grafana"},
      {"/etc/grafana/provisioning/", "/etc/grafana/provisioning"},  // a trailing slash names the dir itself
      {"/etc//grafana/./x/../provisioning", "/etc/grafana"},
      {"/provisioning", "/"},
      {"provisioning", "."},
      {"", "."},
  };
  for (const auto& [path, parent] : cases) EXPECT_EQ(ParentDir(path), parent) << path;
}

TEST(IsBelow, StrictlyBelowWholeComponents) {
  EXPECT_TRUE(IsBelow("/a/b", "/a"));
  EXPECT_TRUE(IsBelow("/a", "/"));
  EXPECT_FALSE(IsBelow("/", "/"));
  EXPECT_FALSE(IsBelow("/a/b", "/a/b"));
  EXPECT_FALSE(IsBelow("/a/b0", "/a/b"));
  EXPECT_FALSE(IsBelow("/a/b-x/c", "/a/b"));
}

}  // namespace
}  // namespace utils
