#include "utils/temp_name.h"

#include <gtest/gtest.h>
#include <re2/re2.h>

#include <filesystem>
#include <set>
#include <string>

namespace utils {
namespace {

TEST(MkTmpName, FormAndUniqueness) {
  std::set<std::string> seen;
  for (int i = 0; i < 200; ++i) {
    const std::string name = MkTmpName("/tmp/assets");
    EXPECT_TRUE(RE2::FullMatch(name, R"(/tmp/assets\.[0-9a-f]{12})")) << name;
    seen.insert(name);
  }
  EXPECT_EQ(seen.size(), 200u);
  EXPECT_TRUE(RE2::FullMatch(MkTmpName(""), R"(\.[0-9a-f]{12})"));
  EXPECT_FALSE(std::filesystem::exists(MkTmpName("/tmp/assets")));
}

}  // namespace
}  // namespace utils
