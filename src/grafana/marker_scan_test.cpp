#include "src/grafana/marker_scan.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "platform/real_disk.h"

namespace grafana {
namespace {

namespace fs = std::filesystem;

class FileHoldsAnyTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("marker-scan-" + std::to_string(getpid()));
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }
  std::string Write(const std::string& text) {
    const fs::path p = dir_ / "f.js";
    std::ofstream(p, std::ios::binary | std::ios::trunc) << text;
    return p.string();
  }
  fs::path dir_;
  platform::TRealDisk disk_;
};

// A needle is found wherever it lies, also across the border of two pieces, for every
// piece size from one byte up.
TEST_F(FileHoldsAnyTest, FindsNeedlesAcrossPieceBorders) {
  const std::vector<std::string_view> needles = {"AppTitle=\"Grafana\"", "{t:\"_blank\"}"};
  std::string scratch;
  for (size_t at : {0, 1, 5, 17, 30}) {
    for (size_t needle = 0; needle < needles.size(); ++needle) {
      const std::string text = std::string(at, 'x') + std::string(needles[needle]) + "yy";
      const std::string path = Write(text);
      for (size_t piece : {1, 2, 3, 7, 16, 64, 1 << 17}) {
        const auto [found, err] = FileHoldsAny(disk_, path, needles, scratch, piece);
        ASSERT_FALSE(err);
        EXPECT_TRUE(found) << "needle " << needle << " at " << at << " piece " << piece;
      }
    }
  }
}

TEST_F(FileHoldsAnyTest, NearMissesAndEmptyFiles) {
  const std::vector<std::string_view> needles = {"abcd"};
  std::string scratch;
  for (const std::string& text : std::vector<std::string>{"", "abc", "abcabcabc_bcd", "ab cd", std::string(300000, 'a') + "bc"}) {
    const std::string path = Write(text);
    for (size_t piece : {1, 3, 4, 5, 1 << 17}) {
      const auto [found, err] = FileHoldsAny(disk_, path, needles, scratch, piece);
      ASSERT_FALSE(err);
      EXPECT_FALSE(found) << text.substr(0, 20) << " piece " << piece;
    }
  }
}

TEST_F(FileHoldsAnyTest, UnreadableFilesAreErrors) {
  std::string scratch;
  const auto [missingFound, missingErr] = FileHoldsAny(disk_, (dir_ / "absent.js").string(), {"a"}, scratch);
  ASSERT_TRUE(missingErr);
  EXPECT_NE(missingErr->find("absent.js"), std::string::npos);
  EXPECT_TRUE(FileHoldsAny(disk_, dir_.string(), {"a"}, scratch).second);
}

}  // namespace
}  // namespace grafana
