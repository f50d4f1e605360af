#include "src/grafana/bundle_list.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "platform/real_disk.h"
#include "testing/results.h"

namespace grafana {
namespace {

namespace fs = std::filesystem;

class ListBundlesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("bundle-list-" + std::to_string(getpid()));
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }
  void Touch(const std::string& name) { std::ofstream(dir_ / name) << "x"; }
  fs::path dir_;
  platform::TRealDisk disk_;
};

TEST_F(ListBundlesTest, NameOrderOfEveryDotJsEntry) {
  for (const char* name : {"b.js", "B.js", "a.js", ".hidden.js", ".js", "x.jsx", "c.JS", "notes.txt", "a.js.map"}) {
    Touch(name);
  }
  fs::create_directory(dir_ / "d.js");
  const std::string d = dir_.string();
  const auto paths = ListBundles(disk_, d);
  ASSERT_TRUE(platform::Ok(paths));
  EXPECT_EQ(*paths, (std::vector<std::string>{d + "/.hidden.js", d + "/.js", d + "/B.js", d + "/a.js", d + "/b.js",
                                             d + "/d.js"}));
}

TEST_F(ListBundlesTest, EmptyAndMissingDirectories) {
  const auto none = ListBundles(disk_, dir_.string());
  ASSERT_TRUE(platform::Ok(none));
  EXPECT_TRUE(none->empty());
  EXPECT_FALSE(ListBundles(disk_, (dir_ / "absent").string()));
}

// Pattern characters in the directory name are plain characters.
TEST_F(ListBundlesTest, DirectoryIsNoPattern) {
  const fs::path odd = dir_ / "[ab]*";
  fs::create_directory(odd);
  std::ofstream(odd / "app.js") << "x";
  const auto paths = ListBundles(disk_, odd.string());
  ASSERT_TRUE(platform::Ok(paths));
  EXPECT_EQ(*paths, (std::vector<std::string>{odd.string() + "/app.js"}));
}

}  // namespace
}  // namespace grafana
