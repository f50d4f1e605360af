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

#include "testing/results.h"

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
  TResult<TRunLock> first = TakeRunLock(path, 0ms, nullptr, nullptr);
  ASSERT_TRUE(Ok(first));
  ASSERT_TRUE(first->Held());
  EXPECT_EQ(Text(), std::to_string(getpid()) + "\n");
  EXPECT_EQ(fs::status(path).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read | fs::perms::others_read);

  std::vector<std::string> waits;
  const auto start = std::chrono::steady_clock::now();
  const auto second = TakeRunLock(path, 300ms, [&](const std::string& holder) { waits.push_back(holder); }, nullptr);
  EXPECT_GE(std::chrono::steady_clock::now() - start, 300ms);
  ASSERT_FALSE(second);
  EXPECT_EQ(second.error().Kind, ErrorKind::Locked);
  EXPECT_EQ(second.error().Text(), "another run, process " + std::to_string(getpid()) + ", holds the lock: " + path +
                                       ": flock " + path + ": Resource temporarily unavailable");
  EXPECT_EQ(waits, std::vector<std::string>{std::to_string(getpid())});

  // An interrupted run stops waiting at once.
  const auto again = std::chrono::steady_clock::now();
  EXPECT_FALSE(TakeRunLock(path, 60s, nullptr, [] { return true; }));
  EXPECT_LT(std::chrono::steady_clock::now() - again, 5s);

  *first = TRunLock{};  // the first run ends
  const auto third = TakeRunLock(path, 0ms, nullptr, nullptr);
  ASSERT_TRUE(Ok(third));
  EXPECT_TRUE(third->Held());
}

TEST_F(RunLockTest, NoLinkAndNoFileOthersCanWrite) {
  fs::create_symlink(dir + "/elsewhere", path);
  const auto linked = TakeRunLock(path, 0ms, nullptr, nullptr);
  ASSERT_FALSE(linked);
  EXPECT_EQ(linked.error().Message(), "cannot take the lock: " + path);
  EXPECT_FALSE(fs::exists(dir + "/elsewhere"));

  fs::remove(path);
  std::ofstream(path) << "1\n";
  ASSERT_EQ(chmod(path.c_str(), 0666), 0);
  EXPECT_EQ(FailureText(TakeRunLock(path, 0ms, nullptr, nullptr)),
            "cannot take the lock: " + path + ": lock " + path + ": Operation not permitted");
  EXPECT_EQ(Text(), "1\n");

  // A hard link to another file of root's: taking the lock would truncate that file.
  fs::remove(path);
  const std::string other = dir + "/utmp";
  std::ofstream(other) << "precious\n";
  fs::create_hard_link(other, path);
  EXPECT_EQ(FailureText(TakeRunLock(path, 0ms, nullptr, nullptr)),
            "cannot take the lock: " + path + ": lock " + path + ": Too many links");
  std::ifstream in(other);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "precious\n");
}

}  // namespace
}  // namespace platform
