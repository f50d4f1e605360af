#include "platform/run_lock.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace platform {
namespace {

using namespace std::chrono_literals;

class RunLockTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/run-lock-test.XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir = pattern;
    path = dir + "/tavi-monitoring.lock";
  }
  void TearDown() override { fs::remove_all(dir); }

  std::string Text() {
    std::ifstream in(path);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

  std::string dir, path;
};

// flock locks belong to an open file, so a second take in the same process stands for another run.
TEST_F(RunLockTest, ASecondRunWaitsThenNamesTheHolder) {
  TLockResult first = TakeRunLock(path, 0ms, nullptr, nullptr);
  ASSERT_EQ(first.Err, std::nullopt);
  ASSERT_TRUE(first.Lock.Held());
  EXPECT_EQ(Text(), std::to_string(getpid()) + "\n");
  EXPECT_EQ(fs::status(path).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read | fs::perms::others_read);

  std::vector<std::string> waits;
  const auto start = std::chrono::steady_clock::now();
  TLockResult second = TakeRunLock(path, 300ms, [&](const std::string& holder) { waits.push_back(holder); }, nullptr);
  EXPECT_GE(std::chrono::steady_clock::now() - start, 300ms);
  EXPECT_FALSE(second.Lock.Held());
  EXPECT_EQ(second.Err, "flock " + path + ": Resource temporarily unavailable");
  EXPECT_EQ(second.Holder, std::to_string(getpid()));
  EXPECT_TRUE(second.Busy);
  EXPECT_EQ(waits, std::vector<std::string>{std::to_string(getpid())});

  // An interrupted run stops waiting at once.
  const auto again = std::chrono::steady_clock::now();
  TLockResult stopped = TakeRunLock(path, 60s, nullptr, [] { return true; });
  EXPECT_FALSE(stopped.Lock.Held());
  EXPECT_LT(std::chrono::steady_clock::now() - again, 5s);

  first = TLockResult{};  // the first run ends
  TLockResult third = TakeRunLock(path, 0ms, nullptr, nullptr);
  EXPECT_EQ(third.Err, std::nullopt);
  EXPECT_TRUE(third.Lock.Held());
}

TEST_F(RunLockTest, NoLinkAndNoFileOthersCanWrite) {
  fs::create_symlink(dir + "/elsewhere", path);
  TLockResult linked = TakeRunLock(path, 0ms, nullptr, nullptr);
  EXPECT_FALSE(linked.Lock.Held());
  EXPECT_NE(linked.Err, std::nullopt);
  EXPECT_FALSE(linked.Busy);
  EXPECT_FALSE(fs::exists(dir + "/elsewhere"));

  fs::remove(path);
  std::ofstream(path) << "1\n";
  ASSERT_EQ(chmod(path.c_str(), 0666), 0);
  TLockResult writable = TakeRunLock(path, 0ms, nullptr, nullptr);
  EXPECT_FALSE(writable.Lock.Held());
  EXPECT_EQ(writable.Err, "lock " + path + ": Operation not permitted");
  EXPECT_EQ(Text(), "1\n");

  // A hard link to another file of root's: taking the lock would truncate that file.
  fs::remove(path);
  const std::string other = dir + "/utmp";
  std::ofstream(other) << "precious\n";
  fs::create_hard_link(other, path);
  TLockResult linkedHard = TakeRunLock(path, 0ms, nullptr, nullptr);
  EXPECT_FALSE(linkedHard.Lock.Held());
  EXPECT_EQ(linkedHard.Err, "lock " + path + ": Too many links");
  std::ifstream in(other);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "precious\n");
}

}  // namespace
}  // namespace platform
