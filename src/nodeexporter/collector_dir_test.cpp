#include "src/nodeexporter/collector_dir.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

namespace nodeexporter {
namespace {

namespace fs = std::filesystem;

class MakeMissingDirTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/collector_dir_test.XXXXXX";
    ASSERT_NE(::mkdtemp(tmpl), nullptr);
    root_ = tmpl;
    oldMask_ = ::umask(022);
  }
  void TearDown() override {
    ::umask(oldMask_);
    fs::remove_all(root_);
  }
  static unsigned Mode(const fs::path& p) {
    struct stat st {};
    EXPECT_EQ(::lstat(p.c_str(), &st), 0) << p;
    return st.st_mode & 07777;
  }
  fs::path root_;
  mode_t oldMask_ = 0;
};

TEST_F(MakeMissingDirTest, MakesEveryMissingLevelWithTheMode) {
  const fs::path dir = root_ / "a" / "b" / "node_exporter";
  EXPECT_EQ(MakeMissingDir(dir.string(), 0755), std::nullopt);
  for (const auto& p : {root_ / "a", root_ / "a" / "b", dir}) {
    EXPECT_TRUE(fs::is_directory(p)) << p;
    EXPECT_EQ(Mode(p), 0755u) << p;
  }
}

TEST_F(MakeMissingDirTest, LeavesWhateverExistsUntouched) {
  const fs::path dir = root_ / "dir";
  fs::create_directory(dir);
  ::chmod(dir.c_str(), 0700);
  std::ofstream(dir / "keep.prom") << "x 1\n";
  EXPECT_EQ(MakeMissingDir(dir.string(), 0755), std::nullopt);
  EXPECT_EQ(Mode(dir), 0700u);
  EXPECT_TRUE(fs::exists(dir / "keep.prom"));

  const fs::path file = root_ / "file";
  std::ofstream(file) << "not a directory\n";
  EXPECT_EQ(MakeMissingDir(file.string(), 0755), std::nullopt);
  EXPECT_TRUE(fs::is_regular_file(file));
}

TEST_F(MakeMissingDirTest, FailsWhereNoDirectoryCanBeMade) {
  // A dangling link counts as missing, yet its name is taken.
  const fs::path link = root_ / "link";
  fs::create_symlink(root_ / "nowhere", link);
  const Error linkErr = MakeMissingDir(link.string(), 0755);
  ASSERT_TRUE(linkErr.has_value());
  EXPECT_NE(linkErr->find(link.string()), std::string::npos) << *linkErr;

  // A file in the middle of the path.
  const fs::path file = root_ / "file";
  std::ofstream(file) << "x\n";
  const Error fileErr = MakeMissingDir((file / "sub").string(), 0755);
  ASSERT_TRUE(fileErr.has_value());
  EXPECT_NE(fileErr->find(file.string()), std::string::npos) << *fileErr;
}

}  // namespace
}  // namespace nodeexporter
