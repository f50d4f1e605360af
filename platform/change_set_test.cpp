#include "platform/change_set.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "platform/real_disk.h"
#include "testing/in_child.h"
#include "testing/memory_disk.h"
#include "testing/results.h"

namespace platform {
namespace {

namespace fs = std::filesystem;

// One step of a run through the change set.
using TStep = std::function<TResult<>(TChangeSet&)>;

TStep Write(const std::string& path, const std::string& data) {
  return [=](TChangeSet& c) { return c.Write(path, data); };
}
TStep Remove(const std::string& path) {
  return [=](TChangeSet& c) { return c.RemoveAll(path); };
}
TStep Mkdir(const std::string& path) {
  return [=](TChangeSet& c) { return c.MakeDirs(path, 0755); };
}
TStep InTemporary(const std::string& name) {
  return [=](TChangeSet& c) -> TResult<> {
    TRY_VALUE(const std::string dir, c.MakeTempDir("/tmp/run"));
    return c.Write(dir + "/" + name, "scratch");
  };
}

// What counts as a change, and what a section gets back when it puts one path back: the
// content it had at the mark, or nothing where the run made it.
TEST(ChangeSet, MarksCountChangesAndPutOnePathBack) {
  struct Case {
    const char* name;
    std::vector<TStep> before;  // ahead of the mark
    std::vector<TStep> after;   // from the mark on
    uint64_t changes;
    std::string restore;
    std::optional<std::string> restored;  // the file at restore afterwards; nothing: absent
    std::optional<std::string> other;     // /etc/other afterwards
  };
  const std::string kept = std::string(kBackupRoot) + "/grafana";
  const Case cases[] = {
      {"written over", {}, {Write("/etc/unit", "new"), Write("/etc/other", "o2")}, 2, "/etc/unit", "old", "o2"},
      {"made", {}, {Write("/etc/made", "m")}, 1, "/etc/made", std::nullopt, "o"},
      {"written twice, the mark's content back",
       {Write("/etc/unit", "first")}, {Write("/etc/unit", "second")}, 1, "/etc/unit", "first", "o"},
      {"removed", {}, {Remove("/etc/unit")}, 1, "/etc/unit", "old", "o"},
      {"same content is no change", {}, {Write("/etc/unit", "old"), Remove("/etc/none")}, 0, "/etc/unit", "old", "o"},
      {"untouched since the mark", {Write("/etc/unit", "early")}, {}, 0, "/etc/unit", "early", "o"},
      {"every directory made counts", {}, {Mkdir("/srv/a/b")}, 3, "/srv/a/b", std::nullopt, "o"},
      {"temporaries and the backup root are no change",
       {}, {InTemporary("f"), Mkdir(kept + "d"), Write(kept + "d/x", "k")}, 0, "/etc/unit", "old", "o"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TMemoryDisk disk;
    disk.Put("/etc/unit", "old");
    disk.Put("/etc/other", "o");
    disk.PutDir(kBackupRoot);
    TChangeSet changes(disk);
    for (const TStep& step : c.before) ASSERT_TRUE(Ok(step(changes)));
    const auto mark = changes.Mark();
    for (const TStep& step : c.after) ASSERT_TRUE(Ok(step(changes)));
    EXPECT_EQ(changes.ChangesSince(mark), c.changes);
    EXPECT_EQ(changes.ChangedSince(mark), c.changes > 0);

    ASSERT_TRUE(Ok(changes.RestoreTo(mark, c.restore)));
    EXPECT_EQ(disk.Get(c.restore), c.restored);
    EXPECT_EQ(disk.Get("/etc/other"), c.other);  // only the one path goes back
  }
}

// A path goes back with its content, mode and owner, whatever the run did to them.
TEST(ChangeSet, APathPutBackHasItsModeAndOwnerToo) {
  const TWriteOptions readable{.Access = TFileAccess{0644, 0, 0}};
  const std::pair<const char*, TStep> cases[] = {
      {"staged and put in place", [&](TChangeSet& c) -> TResult<> {
         TRY_VALUE(const std::string beside, c.WriteBeside("/etc/rules", "new", readable));
         return c.Replace(beside, "/etc/rules");
       }},
      {"written with another mode", [&](TChangeSet& c) { return c.Write("/etc/rules", "new", readable); }},
      {"only its mode changed", [&](TChangeSet& c) { return c.Write("/etc/rules", "old", readable); }},
      {"removed", Remove("/etc/rules")},
  };
  for (const auto& [name, step] : cases) {
    SCOPED_TRACE(name);
    TMemoryDisk disk;
    disk.Put("/etc/rules", "old");
    disk.Chown("/etc/rules", 0600, 1234, 5678);
    TChangeSet changes(disk);
    const auto mark = changes.Mark();
    ASSERT_TRUE(Ok(step(changes)));
    EXPECT_FALSE(disk.Get("/etc/rules") == "old" && disk.ModeOf("/etc/rules") == 0600) << "the step changed nothing";
    ASSERT_TRUE(Ok(changes.RestoreTo(mark, "/etc/rules")));
    EXPECT_EQ(disk.Get("/etc/rules"), "old");
    EXPECT_EQ(disk.ModeOf("/etc/rules"), 0600u);
    EXPECT_EQ(disk.OwnerOf("/etc/rules"), (std::pair<uid_t, gid_t>{1234, 5678}));
  }
}

// All the run changed since a mark goes back, what it made removed, the last change first.
TEST(ChangeSet, RollingBackPutsEveryPathBack) {
  TMemoryDisk disk;
  disk.Put("/etc/unit", "old");
  disk.PutDir("/etc/systemd");
  disk.PutDir("/var/lib");
  TChangeSet changes(disk);
  ASSERT_TRUE(Ok(changes.Write("/etc/early", "stays")));
  const auto mark = changes.Mark();
  ASSERT_TRUE(Ok(changes.MakeDirs("/var/lib/made/deep", 0755)));
  ASSERT_TRUE(Ok(changes.Write("/var/lib/made/deep/file", "x")));
  ASSERT_TRUE(Ok(changes.Write("/etc/unit", "new")));
  ASSERT_TRUE(Ok(changes.Write("/etc/unit", "newer")));
  ASSERT_TRUE(Ok(changes.Write("/etc/systemd/made.service", "m")));
  ASSERT_TRUE(Ok(changes.RollBackTo(mark)));
  EXPECT_EQ(disk.Get("/etc/unit"), "old");
  EXPECT_EQ(disk.TypeOf("/etc/systemd/made.service"), Kind::Absent);
  EXPECT_EQ(disk.TypeOf("/var/lib/made"), Kind::Absent);
  EXPECT_EQ(disk.TypeOf("/var/lib"), Kind::Directory);  // there before the run
  EXPECT_EQ(disk.Get("/etc/early"), "stays");
}

// The real disk gives a file put back its owner and mode as well.
TEST(ChangeSet, TheRealDiskPutsBackOwnerAndMode) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to give a file away";
  char tmpl[] = "/tmp/change_set_test.XXXXXX";
  ASSERT_NE(mkdtemp(tmpl), nullptr);
  const std::string file = std::string(tmpl) + "/rules.yml";
  std::ofstream(file) << "old";
  ASSERT_EQ(chown(file.c_str(), 1234, 5678), 0);
  ASSERT_EQ(chmod(file.c_str(), 0600), 0);
  TRealDisk disk;
  TChangeSet changes(disk);
  const auto mark = changes.Mark();
  ASSERT_TRUE(Ok(changes.Write(file, "new", {.Access = TFileAccess{0644, 0, 0}})));
  struct stat st {};
  ASSERT_EQ(stat(file.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0644u);
  ASSERT_TRUE(Ok(changes.RestoreTo(mark, file)));
  ASSERT_EQ(stat(file.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0600u);
  EXPECT_EQ(st.st_uid, 1234u);
  EXPECT_EQ(st.st_gid, 5678u);
  std::stringstream content;
  content << std::ifstream(file).rdbuf();
  EXPECT_EQ(content.str(), "old");
  fs::remove_all(tmpl);
}

class ChangeSetBackupTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/change_set_test.XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
    root_ = dir_ + "/backups";
  }
  void TearDown() override { fs::remove_all(dir_); }

  std::string P(const std::string& name) const { return dir_ + "/" + name; }
  // The copies kept of path.
  std::vector<std::string> Kept(const std::string& path) const {
    std::vector<std::string> copies;
    const fs::path dir = root_ + fs::path(path).parent_path().string();
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(dir, ec)) {
      if (e.path().filename().string().starts_with(fs::path(path).filename().string() + ".")) {
        copies.push_back(e.path());
      }
    }
    return copies;
  }
  static std::string Slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }

  std::string dir_, root_;
};

// A file in a directory that others can write to is kept only up to a size: a sparse gigabyte
// planted there costs a warning, not a gigabyte of real blocks per run. What is kept keeps its
// holes.
TEST_F(ChangeSetBackupTest, LargeFilesOfOthersAreNotKeptAndHolesStayHoles) {
  struct Case {
    const char* name;
    mode_t dirMode;
    off_t size;  // a sparse file: "head" at 0, "tail" at its end
    bool kept;
  };
  const Case cases[] = {
      {"root's directory, a sparse 64 MiB file", 0755, 64 << 20, true},
      {"a directory others can write to, a small file", 0777, 4096, true},
      {"a directory others can write to, a sparse gigabyte", 0777, off_t{1} << 30, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string dir = P(std::to_string(&c - cases));
    fs::create_directories(dir);
    ASSERT_EQ(chmod(dir.c_str(), c.dirMode), 0);
    const std::string path = dir + "/DetailedNodesMetrics.json";
    {
      std::ofstream out(path, std::ios::binary);
      out << "head";
      out.seekp(c.size - 4);
      out << "tail";
    }
    TRealDisk real;
    TChangeSet changes(real, Backups::Kept, root_);
    ASSERT_TRUE(Ok(changes.Write(path, "{}\n")));
    EXPECT_EQ(Slurp(path), "{}\n");
    const auto copies = Kept(path);
    ASSERT_EQ(copies.size(), c.kept ? 1u : 0u);
    if (!c.kept) continue;
    struct stat st {};
    ASSERT_EQ(stat(copies[0].c_str(), &st), 0);
    EXPECT_EQ(st.st_size, c.size);
    EXPECT_LT(st.st_blocks * 512, 1 << 20) << "the holes were filled";
    const std::string copy = Slurp(copies[0]);
    EXPECT_EQ(copy.substr(0, 4), "head");
    EXPECT_EQ(copy.substr(copy.size() - 4), "tail");
  }
}

// Thousands of nested directories planted where a tavi.yaml goes: the removal neither runs out
// of descriptors nor copies the tree, with the descriptors a process gets by default.
TEST_F(ChangeSetBackupTest, DeepTreesAreRemovedWithoutACopy) {
  const std::string top = P("provisioning/dashboards/tavi.yaml");
  fs::create_directories(top);
  int fd = open(top.c_str(), O_RDONLY | O_DIRECTORY);
  ASSERT_GE(fd, 0);
  for (int level = 0; level < 3000; ++level) {
    ASSERT_EQ(mkdirat(fd, "d", 0755), 0);
    const int next = openat(fd, "d", O_RDONLY | O_DIRECTORY);
    close(fd);
    ASSERT_GE(fd = next, 0);
  }
  close(fd);
  const int status = InChild([&] {
    const struct rlimit few = {1024, 1024};
    if (setrlimit(RLIMIT_NOFILE, &few) != 0) return 3;
    TRealDisk real;
    TChangeSet changes(real, Backups::Kept, root_);
    const TResult<> removed = changes.RemoveAll(top);
    if (!removed) std::fprintf(stderr, "%s\n", removed.error().Text().c_str());
    return removed ? 0 : 1;
  });
  EXPECT_EQ(status, 0);
  EXPECT_FALSE(fs::exists(top));
  EXPECT_TRUE(Kept(top).empty());
}

// The memory disk copies within the same depth as the real one.
TEST(ChangeSet, MemoryDiskKeepsNoTreeDeeperThanTheLimit) {
  TMemoryDisk disk;
  std::string deep = "/srv/tree";
  for (int level = 0; level <= kMaxDepth; ++level) deep += "/d";
  disk.Put(deep + "/f", "x");
  disk.Put("/srv/flat/f", "y");
  TChangeSet changes(disk, Backups::Kept);
  ASSERT_TRUE(Ok(changes.RemoveAll("/srv/tree")));
  ASSERT_TRUE(Ok(changes.RemoveAll("/srv/flat")));
  EXPECT_EQ(disk.TypeOf("/srv/tree"), Kind::Absent);
  std::vector<std::string> kept;
  for (const std::string& path : disk.List(std::string(kBackupRoot) + "/srv").value_or(std::vector<std::string>{})) {
    kept.push_back(path);
  }
  ASSERT_EQ(kept.size(), 1u);
  EXPECT_TRUE(kept[0].starts_with("flat.")) << kept[0];
}

}  // namespace
}  // namespace platform
