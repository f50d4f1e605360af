#include "platform/real_disk.h"

#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <re2/re2.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "platform/change_set.h"
#include "testing/in_child.h"
#include "testing/results.h"

namespace fs = std::filesystem;

namespace platform {
namespace {

// In a child: as root, become nobody so that permissions apply.
bool DropPrivileges() {
  if (getuid() != 0) return true;
  return setgroups(0, nullptr) == 0 && setgid(65534) == 0 && setuid(65534) == 0;
}

// In a child: whether result failed exactly with want; says so on standard error when not.
template <typename T>
bool Is(const TResult<T>& result, const std::string& want) {
  if (FailureText(result) == want) return true;
  std::fprintf(stderr, "got \"%s\", want \"%s\"\n", result ? "no failure" : result.error().Text().c_str(),
               want.c_str());
  return false;
}

class RealDiskTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/real_disk_test.XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
    oldMask_ = umask(022);
  }
  void TearDown() override {
    umask(oldMask_);
    Unlock(dir_);
    fs::remove_all(dir_);
  }

  // Directories a test locked are opened again, so that the whole tree can go.
  static void Unlock(const fs::path& d) {
    chmod(d.c_str(), 0700);
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(d, ec)) {
      std::error_code ignored;
      if (!e.is_symlink(ignored) && e.is_directory(ignored)) Unlock(e.path());
    }
  }

  std::string P(const std::string& name) const { return dir_ + "/" + name; }

  static std::string Slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }
  static void Put(const std::string& path, const std::string& text, mode_t mode = 0644) {
    fs::create_directories(fs::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << text;
    chmod(path.c_str(), mode);
  }
  static struct stat Lstat(const std::string& path) {
    struct stat st {};
    EXPECT_EQ(lstat(path.c_str(), &st), 0) << path;
    return st;
  }
  static mode_t Mode(const std::string& path) { return Lstat(path).st_mode & 07777; }
  // Names in a directory, so that a leftover temporary file shows.
  std::set<std::string> Entries(const std::string& d = "") const {
    std::set<std::string> names;
    for (const auto& e : fs::directory_iterator(d.empty() ? dir_ : d)) names.insert(e.path().filename());
    return names;
  }

  TRealDisk real;
  TChangeSet disk{real};
  std::string dir_;
  mode_t oldMask_ = 0;
};

TEST_F(RealDiskTest, MakeFileWritesContentAndNewline) {
  struct Case {
    const char* name;
    bool exists;
    std::string before, content, want;
  };
  const Case cases[] = {
      {"empty new", false, "", "", "\n"},
      {"new", false, "", "abc", "abc\n"},
      {"over longer", true, "a much longer old content\nline 2\n", "new", "new\n"},
      {"content ending in newline", true, "x\n", "y\n", "y\n\n"},
      {"binary", true, std::string("\0\1", 2), std::string("\0z", 2), std::string("\0z\n", 3)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove(P("f"));
    if (c.exists) Put(P("f"), c.before);
    EXPECT_TRUE(Ok(MakeFile(disk, P("f"), c.content)));
    EXPECT_EQ(Slurp(P("f")), c.want);
    EXPECT_EQ(Entries(), std::set<std::string>{"f"});
  }
}

// A changed file is a new inode renamed into place; an unchanged one is not touched at all.
TEST_F(RealDiskTest, WriteReplacesChangedFileAndLeavesSameContentAlone) {
  Put(P("f"), "same\n", 0640);
  const struct timespec old[2] = {{1577836800, 0}, {1577836800, 0}};
  ASSERT_EQ(utimensat(AT_FDCWD, P("f").c_str(), old, 0), 0);
  const struct stat before = Lstat(P("f"));

  ASSERT_TRUE(Ok(MakeFile(disk, P("f"), "same")));
  const struct stat same = Lstat(P("f"));
  EXPECT_EQ(same.st_ino, before.st_ino);
  EXPECT_EQ(same.st_mtim.tv_sec, before.st_mtim.tv_sec);
  EXPECT_EQ(same.st_mtim.tv_nsec, before.st_mtim.tv_nsec);

  ASSERT_TRUE(Ok(disk.Write(P("f"), "other\n")));
  const struct stat changed = Lstat(P("f"));
  EXPECT_NE(changed.st_ino, before.st_ino);
  EXPECT_EQ(changed.st_mode & 07777, 0640u);
  EXPECT_EQ(Slurp(P("f")), "other\n");
  EXPECT_EQ(Entries(), std::set<std::string>{"f"});
}

TEST_F(RealDiskTest, NewFileModesFollowUmask) {
  struct Case {
    mode_t mask, make, copy, executable;
  };
  Put(P("src"), "s", 0600);
  for (const auto& c : {Case{022, 0644, 0644, 0750}, Case{0, 0666, 0666, 0750}, Case{077, 0600, 0600, 0700},
                        Case{002, 0664, 0664, 0750}}) {
    SCOPED_TRACE(c.mask);
    for (const char* n : {"m", "c", "x"}) fs::remove(P(n));
    umask(c.mask);
    ASSERT_TRUE(Ok(MakeFile(disk, P("m"), "x")));
    ASSERT_TRUE(Ok(CopyFile(disk, P("src"), P("c"))));
    ASSERT_TRUE(Ok(disk.Write(P("x"), "#!/bin/sh\n", TWriteOptions{.NewMode = 0750})));
    EXPECT_EQ(Mode(P("m")), c.make);
    EXPECT_EQ(Mode(P("c")), c.copy);
    EXPECT_EQ(Mode(P("x")), c.executable);
  }
}

TEST_F(RealDiskTest, ExistingTargetKeepsModeAndOwner) {
  for (mode_t mode : {0600, 0640, 0755, 04750, 0400}) {
    SCOPED_TRACE(mode);
    Put(P("m"), "old", mode);
    Put(P("c"), "old", mode);
    Put(P("src"), "copied", 0600);
    if (getuid() == 0) {
      ASSERT_EQ(chown(P("m").c_str(), 1234, 5678), 0);
      chmod(P("m").c_str(), mode);  // chown clears set-id bits
    }
    const struct stat before = Lstat(P("m"));
    ASSERT_TRUE(Ok(MakeFile(disk, P("m"), "new")));
    ASSERT_TRUE(Ok(CopyFile(disk, P("src"), P("c"))));
    const struct stat after = Lstat(P("m"));
    EXPECT_EQ(after.st_mode & 07777, mode);
    EXPECT_EQ(Mode(P("c")), mode);
    EXPECT_EQ(after.st_uid, before.st_uid);
    EXPECT_EQ(after.st_gid, before.st_gid);
    EXPECT_EQ(Slurp(P("m")), "new\n");
    EXPECT_EQ(Slurp(P("c")), "copied");
  }
}

// A file staged in a subdirectory is made there with the target's mode, and one rename puts it
// in place: the target's own directory sees nothing before the rename. Without the directory
// the staging fails and nothing is made. The modification time is the new file's, in seconds.
TEST_F(RealDiskTest, AFileStagedInASubdirectoryIsRenamedIntoPlace) {
  Put(P("t.yml"), "old\n", 0640);
  fs::create_directory(P(".staging"));
  const auto staged = disk.WriteBeside(P("t.yml"), "new\n", {}, P(".staging"));
  ASSERT_TRUE(Ok(staged));
  EXPECT_EQ(fs::path(*staged).parent_path(), fs::path(P(".staging")));
  EXPECT_TRUE(staged->ends_with(".t.yml")) << *staged;  // a tool that reads .yml files only takes it
  EXPECT_EQ(Mode(*staged), 0640u);
  EXPECT_EQ(Entries(), (std::set<std::string>{".staging", "t.yml"}));
  const struct timespec old[2] = {{1577836800, 0}, {1577836800, 0}};
  ASSERT_EQ(utimensat(AT_FDCWD, staged->c_str(), old, 0), 0);
  ASSERT_TRUE(Ok(disk.Replace(*staged, P("t.yml"))));
  EXPECT_EQ(Slurp(P("t.yml")), "new\n");
  EXPECT_TRUE(Entries(P(".staging")).empty());
  EXPECT_EQ(disk.Stat(P("t.yml"))->Mtime, 1577836800);
  EXPECT_FALSE(Ok(disk.WriteBeside(P("t.yml"), "x", {}, P("missing"))));
  EXPECT_EQ(Entries(), (std::set<std::string>{".staging", "t.yml"}));
}

TEST_F(RealDiskTest, LinksAtTheLastComponentAreFollowed) {
  Put(P("real/target"), "old\n", 0640);
  fs::create_symlink("real/target", P("rel"));  // relative link
  fs::create_symlink(P("rel"), P("chain"));     // link to a link
  ASSERT_TRUE(Ok(MakeFile(disk, P("chain"), "made")));
  EXPECT_TRUE(fs::is_symlink(P("chain")));
  EXPECT_TRUE(fs::is_symlink(P("rel")));
  EXPECT_EQ(Slurp(P("real/target")), "made\n");
  EXPECT_EQ(Mode(P("real/target")), 0640);

  Put(P("src"), "copied");
  ASSERT_TRUE(Ok(CopyFile(disk, P("src"), P("chain"))));
  EXPECT_TRUE(fs::is_symlink(P("chain")));
  EXPECT_EQ(Slurp(P("real/target")), "copied");
  EXPECT_EQ(Entries(P("real")), std::set<std::string>{"target"});
}

TEST_F(RealDiskTest, DanglingLinkTargetIsCreated) {
  fs::create_directory(P("d"));
  fs::create_symlink(P("d/new"), P("link"));
  ASSERT_TRUE(Ok(MakeFile(disk, P("link"), "x")));
  EXPECT_TRUE(fs::is_symlink(P("link")));
  EXPECT_EQ(Slurp(P("d/new")), "x\n");
  EXPECT_EQ(Mode(P("d/new")), 0644);
  EXPECT_EQ(Entries(P("d")), std::set<std::string>{"new"});
}

TEST_F(RealDiskTest, LinkLoopIsAnError) {
  fs::create_symlink(P("b"), P("a"));
  fs::create_symlink(P("a"), P("b"));
  EXPECT_EQ(FailureText(MakeFile(disk, P("a"), "x")), "open " + P("a") + ": Too many levels of symbolic links");
  EXPECT_EQ(Entries(), (std::set<std::string>{"a", "b"}));
}

TEST_F(RealDiskTest, DevicesAreWrittenInPlace) {
  // /dev/null must never be replaced by a regular file.
  fs::create_symlink("/dev/null", P("null"));
  EXPECT_TRUE(Ok(MakeFile(disk, P("null"), "x")));
  EXPECT_TRUE(Ok(disk.Write("/dev/null", "y")));
  EXPECT_TRUE(S_ISCHR(Lstat("/dev/null").st_mode));
  EXPECT_TRUE(fs::is_symlink(P("null")));
}

TEST_F(RealDiskTest, ErrorsNameThePathAndLeaveNothing) {
  Put(P("file"), "keep");
  fs::create_directory(P("dir"));
  const std::pair<std::string, std::string> cases[] = {
      {FailureText(MakeFile(disk, P("missing/f"), "x")), "open " + P("missing/f") + ": No such file or directory"},
      {FailureText(MakeFile(disk, P("dir"), "x")), "open " + P("dir") + ": Is a directory"},
      {FailureText(MakeFile(disk, P("file/f"), "x")), "open " + P("file/f") + ": Not a directory"},
      {FailureText(disk.Read(P("none"))), "open " + P("none") + ": No such file or directory"},
      {FailureText(disk.Read(P("dir"))), "read " + P("dir") + ": Is a directory"},
      {FailureText(disk.Open(P("none"))), "open " + P("none") + ": No such file or directory"},
      {FailureText(disk.List(P("none"))), "list " + P("none") + ": No such file or directory"},
      {FailureText(disk.List(P("file"))), "list " + P("file") + ": Not a directory"},
      {FailureText(disk.MakeDirs(P("file/sub/d"), 0755)), "mkdir " + P("file") + ": Not a directory"},
      {FailureText(disk.MakeDirs(P("file"), 0755)), "mkdir " + P("file") + ": Not a directory"},
      {FailureText(disk.MakeTempFile(P("missing/t"))), "create " + P("missing/t") + ".*: No such file or directory"},
      {FailureText(disk.MakeTempDir(P("missing/t"))), "create " + P("missing/t") + ".*: No such file or directory"},
  };
  for (const auto& [err, want] : cases) EXPECT_EQ(err, want);
  EXPECT_EQ(Entries(), (std::set<std::string>{"dir", "file"}));
  EXPECT_TRUE(Entries(P("dir")).empty());
  EXPECT_EQ(Slurp(P("file")), "keep");
}

// Where the system refuses, the error says so and the old file stays whole with nothing beside it.
TEST_F(RealDiskTest, RefusedChangesKeepTheOldFile) {
  Put(P("f"), "old\n", 0666);  // the file itself stays writable; only the directory refuses
  Put(P("locked/inner"), "hidden");
  ASSERT_EQ(chmod(P("locked").c_str(), 0), 0);
  ASSERT_EQ(chmod(dir_.c_str(), 0555), 0);
  const int status = InChild([&] {
    if (!DropPrivileges()) return 100;
    int bad = 0;
    if (!Is(MakeFile(disk, P("f"), "new"), "open " + P("f") + ": Permission denied")) bad |= 1;
    if (!Is(disk.RemoveAll(P("f")), "remove " + P("f") + ": Permission denied")) bad |= 2;
    if (!Is(disk.Stat(P("locked/inner")), "stat " + P("locked/inner") + ": Permission denied")) bad |= 4;
    if (!Is(disk.MakeTempFile(P("t")), "create " + P("t") + ".*: Permission denied")) bad |= 8;
    return bad;
  });
  EXPECT_EQ(status, 0);
  ASSERT_EQ(chmod(dir_.c_str(), 0700), 0);
  EXPECT_EQ(Slurp(P("f")), "old\n");
  EXPECT_EQ(Entries(), (std::set<std::string>{"f", "locked"}));
}

// A write that fails midway (file size limit) keeps the old file whole and leaves no temporary.
TEST_F(RealDiskTest, FailedWriteKeepsOldFile) {
  Put(P("f"), "old content\n", 0640);
  Put(P("src"), std::string(64 * 1024, 's'));
  const std::string big(64 * 1024, 'x');
  const int status = InChild([&] {
    signal(SIGXFSZ, SIG_IGN);
    struct rlimit limit {16 * 1024, 16 * 1024};
    setrlimit(RLIMIT_FSIZE, &limit);
    int bad = 0;
    if (!Is(MakeFile(disk, P("f"), big), "write " + P("f") + ": File too large")) bad |= 1;
    if (!Is(CopyFile(disk, P("src"), P("f")), "write " + P("f") + ": File too large")) bad |= 2;
    if (!Is(disk.Write(P("new"), big), "write " + P("new") + ": File too large")) bad |= 4;
    return bad;
  });
  EXPECT_EQ(status, 0);
  EXPECT_EQ(Slurp(P("f")), "old content\n");
  EXPECT_EQ(Mode(P("f")), 0640);
  EXPECT_EQ(Entries(), (std::set<std::string>{"f", "src"}));
}

TEST_F(RealDiskTest, CopyMakesMissingParentsPrivate) {
  Put(P("src"), "payload\nwith lines");
  ASSERT_TRUE(Ok(CopyFile(disk, P("src"), P("a/b/c/dst"))));
  EXPECT_EQ(Slurp(P("a/b/c/dst")), "payload\nwith lines");
  for (const char* d : {"a", "a/b", "a/b/c"}) EXPECT_EQ(Mode(P(d)), 0700) << d;

  // Existing directories are left as they are.
  fs::create_directory(P("open"));
  chmod(P("open").c_str(), 0755);
  ASSERT_TRUE(Ok(CopyFile(disk, P("src"), P("open/x/dst"))));
  EXPECT_EQ(Mode(P("open")), 0755);
  EXPECT_EQ(Mode(P("open/x")), 0700);
}

TEST_F(RealDiskTest, CopyFromMissingSourceOrDirectoryChangesNothing) {
  Put(P("dst"), "keep");
  fs::create_directory(P("srcdir"));
  EXPECT_EQ(FailureText(CopyFile(disk, P("nope"), P("new/dir/dst"))), "stat " + P("nope") + ": No such file or directory");
  EXPECT_EQ(FailureText(CopyFile(disk, P("nope"), P("dst"))), "stat " + P("nope") + ": No such file or directory");
  EXPECT_EQ(FailureText(CopyFile(disk, P("srcdir"), P("dst"))), "read " + P("srcdir") + ": Is a directory");
  EXPECT_EQ(Slurp(P("dst")), "keep");
  EXPECT_EQ(Entries(), (std::set<std::string>{"dst", "srcdir"}));
}

TEST_F(RealDiskTest, ReadGivesTheWholeFile) {
  std::string data;
  for (unsigned i = 0; i < 300000; ++i) data += static_cast<char>(i * 7919u % 251u);
  Put(P("big"), data);
  ASSERT_TRUE(Ok(CopyFile(disk, P("big"), P("copy"))));
  EXPECT_EQ(Slurp(P("copy")), data);

  // Every byte, a NUL too.
  Put(P("small"), std::string("a\0b\n", 4));
  EXPECT_EQ(disk.Read(P("small")).value_or("<failed>"), std::string("a\0b\n", 4));

  // A pipe named through /dev/fd, as the shell's <(...) names one: the system follows the link
  // of /proc that no path reaches.
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  ASSERT_EQ(write(fds[1], "10.0.0.0/24\n", 12), 12);
  close(fds[1]);
  EXPECT_EQ(disk.Read("/dev/fd/" + std::to_string(fds[0])).value_or("<failed>"), "10.0.0.0/24\n");
  close(fds[0]);

  // Files that report size 0, as in /proc, are read to their end.
  const auto version = disk.Read("/proc/version");
  ASSERT_TRUE(Ok(version));
  EXPECT_FALSE(version->empty());
  EXPECT_EQ(*version, Slurp("/proc/version"));

  auto reader = disk.Open(P("small"));
  ASSERT_TRUE(Ok(reader));
  std::string pieces;
  char buffer[3];
  for (;;) {
    const auto n = (*reader)->Read(buffer, sizeof buffer);
    ASSERT_TRUE(Ok(n));
    if (*n == 0) break;
    pieces.append(buffer, *n);
  }
  EXPECT_EQ(pieces, std::string("a\0b\n", 4));
}

// A mapped file is the file's bytes without a copy where root alone can change it; anything
// else (an empty file, a file of another user, a pipe) is read, with the same bytes.
TEST_F(RealDiskTest, MapGivesTheWholeFile) {
  TRealDisk real;
  TChangeSet disk{real};
  std::string big(3 * 65536 + 17, 'x');
  big[70000] = '\0';
  Put(P("big"), big);
  Put(P("empty"), "");
  for (const auto& [name, want] : std::vector<std::pair<std::string, std::string>>{{"big", big}, {"empty", ""}}) {
    const auto mapped = disk.Map(P(name));
    ASSERT_TRUE(Ok(mapped)) << name;
    EXPECT_EQ((*mapped)->Data(), want) << name;
  }
  if (getuid() == 0) {
    Put(P("others"), "another user's\n");
    ASSERT_EQ(chown(P("others").c_str(), 7447, 7447), 0);
    const auto mapped = disk.Map(P("others"));
    ASSERT_TRUE(Ok(mapped));
    EXPECT_EQ((*mapped)->Data(), "another user's\n");
  }
  // The mapping keeps the bytes it was made of when the file is replaced meanwhile.
  const auto before = disk.Map(P("big"));
  ASSERT_TRUE(Ok(before));
  ASSERT_TRUE(Ok(disk.Write(P("big"), "small")));
  EXPECT_EQ((*before)->Data(), big);
  EXPECT_EQ(FailureText(disk.Map(P("absent"))), "open " + P("absent") + ": No such file or directory");
}

// A gathered write is a write of the pieces joined: atomic, owner and mode kept, nothing done
// when the file holds them already; more pieces than one system call takes all arrive.
TEST_F(RealDiskTest, WriteGatheredJoinsThePieces) {
  TRealDisk real;
  TChangeSet disk{real};
  Put(P("f"), "old", 0640);
  std::vector<std::string> owned;
  for (int i = 0; i < 3000; ++i) owned.push_back(std::to_string(i) + (i % 7 == 0 ? "" : ","));
  std::vector<std::string_view> pieces(owned.begin(), owned.end());
  std::string joined;
  for (const auto& p : owned) joined += p;
  ASSERT_TRUE(Ok(disk.WriteGathered(P("f"), pieces)));
  EXPECT_EQ(Slurp(P("f")), joined);
  EXPECT_EQ(Mode(P("f")), 0640u);
  struct stat first = Lstat(P("f"));
  ASSERT_TRUE(Ok(disk.WriteGathered(P("f"), {std::string_view(joined).substr(0, 10), std::string_view(joined).substr(10)})));
  EXPECT_EQ(Lstat(P("f")).st_ino, first.st_ino);  // same bytes: not written again
  ASSERT_TRUE(Ok(disk.WriteGathered(P("new"), {})));
  EXPECT_EQ(Slurp(P("new")), "");
}

TEST_F(RealDiskTest, ListIsSortedWithoutDotEntries) {
  for (const char* name : {"b", "a", "B", ".hidden", "a0", "\xc3\xa9"}) Put(P("d/") + name, "");
  fs::create_directory(P("d/sub"));
  fs::create_symlink("/nonexistent", P("d/link"));
  fs::create_directory(P("empty"));
  EXPECT_EQ(disk.List(P("d")).value_or(std::vector<std::string>{}),
            (std::vector<std::string>{".hidden", "B", "a", "a0", "b", "link", "sub", "\xc3\xa9"}));
  const auto names = disk.List(P("empty"));
  ASSERT_TRUE(Ok(names));
  EXPECT_TRUE(names->empty());
}

TEST_F(RealDiskTest, StatKinds) {
  Put(P("file"), "12345", 0640);
  if (getuid() == 0) {
    ASSERT_EQ(chown(P("file").c_str(), 1234, 5678), 0);
  }
  fs::create_directory(P("dir"));
  fs::create_symlink("file", P("to-file"));
  fs::create_symlink("nowhere", P("dangling"));
  fs::create_symlink("loop", P("loop"));
  struct Case {
    std::string path;
    Kind type;
    uint64_t size;
    mode_t mode;
  };
  const Case cases[] = {
      {P("file"), Kind::File, 5, 0640},       {P("to-file"), Kind::File, 5, 0640},
      {P("dir"), Kind::Directory, 0, 0755},   {P("none"), Kind::Absent, 0, 0},
      {P("file/below"), Kind::Absent, 0, 0},  // ENOTDIR: nothing can be there
      {P("dangling"), Kind::Absent, 0, 0},    {"/dev/null", Kind::Other, 0, 0666},
      {"", Kind::Absent, 0, 0},  // the name a unit without EnvironmentFile= gives
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    const auto st = disk.Stat(c.path);
    ASSERT_TRUE(Ok(st));
    EXPECT_EQ(st->Type, c.type);
    if (c.type == Kind::File) {
      EXPECT_EQ(st->Size, c.size);
    }
    EXPECT_EQ(st->Mode, c.mode);
  }
  if (getuid() == 0) {
    const auto st = disk.Stat(P("file"));
    ASSERT_TRUE(Ok(st));
    EXPECT_EQ(st->Owner, 1234u);
    EXPECT_EQ(st->Group, 5678u);
  }
  EXPECT_EQ(FailureText(disk.Stat(P("loop"))), "stat " + P("loop") + ": Too many levels of symbolic links");
}

TEST_F(RealDiskTest, MakeDirsMakesEveryMissingLevel) {
  ASSERT_TRUE(Ok(disk.MakeDirs(P("a/b/c/"), 0750)));
  for (const char* d : {"a", "a/b", "a/b/c"}) EXPECT_EQ(Mode(P(d)), 0750) << d;
  ASSERT_TRUE(Ok(disk.MakeDirs(P("a/b"), 0700)));  // already there: left alone
  EXPECT_EQ(Mode(P("a/b")), 0750);
  umask(077);
  ASSERT_TRUE(Ok(disk.MakeDirs(P("masked"), 0755)));
  EXPECT_EQ(Mode(P("masked")), 0700);
}

TEST_F(RealDiskTest, RemoveAllDoesNotFollowLinksInside) {
  Put(P("tree/a/b/f"), "f");
  Put(P("tree/g"), "g");
  Put(P("outside/keep"), "keep");
  fs::create_symlink(P("outside"), P("tree/a/dirlink"));
  fs::create_symlink(P("outside/keep"), P("tree/filelink"));
  fs::create_symlink(P("outside"), P("toplink"));
  ASSERT_TRUE(Ok(disk.RemoveAll(P("tree"))));
  ASSERT_TRUE(Ok(disk.RemoveAll(P("toplink"))));  // the link goes, not what it names
  EXPECT_EQ(Entries(), std::set<std::string>{"outside"});
  EXPECT_EQ(Slurp(P("outside/keep")), "keep");

  EXPECT_TRUE(Ok(disk.RemoveAll(P("tree"))));
  EXPECT_TRUE(Ok(disk.RemoveAll(P("outside/keep/below"))));
  ASSERT_TRUE(Ok(disk.RemoveAll(P("outside/keep"))));
  EXPECT_TRUE(Entries(P("outside")).empty());
}

TEST_F(RealDiskTest, TemporariesAreRemovedAtTheEnd) {
  std::string file, dir, late;
  {
    TRealDisk real;
    TChangeSet temps(real);
    umask(0);  // the modes must come from the disk itself, not from a umask that hides extra bits
    const auto madeFile = temps.MakeTempFile(P("tmp"));
    const auto madeDir = temps.MakeTempDir(P("tmp"));
    umask(022);
    ASSERT_TRUE(Ok(madeFile));
    ASSERT_TRUE(Ok(madeDir));
    file = *madeFile;
    dir = *madeDir;
    EXPECT_TRUE(RE2::FullMatch(file, RE2::QuoteMeta(P("tmp")) + R"(\.[0-9a-f]{12})")) << file;
    EXPECT_TRUE(RE2::FullMatch(dir, RE2::QuoteMeta(P("tmp")) + R"(\.[0-9a-f]{12})")) << dir;
    EXPECT_NE(file, dir);
    EXPECT_EQ(Mode(file), 0600);
    EXPECT_EQ(Lstat(file).st_size, 0);
    EXPECT_EQ(Mode(dir), 0755);
    Put(dir + "/inner/x", "x");

    temps.RemoveTemporaries();
    EXPECT_TRUE(Entries().empty());
    temps.RemoveTemporaries();  // nothing left to do

    late = temps.MakeTempDir(P("late")).value_or("");
    const std::string gone = temps.MakeTempFile(P("gone")).value_or("");
    fs::remove(gone);  // removed by the run itself: no obstacle
    EXPECT_EQ(Entries(), std::set<std::string>{fs::path(late).filename()});
  }
  EXPECT_TRUE(Entries().empty());
}

}  // namespace
}  // namespace platform

namespace platform {
namespace {

// Directories that others can write to: a name there is never trusted. The owner is a user
// other than root (as grafana owns its data directory), or the directory is group- or
// world-writable.
class UntrustedDirTest : public RealDiskTest {
 protected:
  void SetUp() override {
    RealDiskTest::SetUp();
    if (getuid() != 0) GTEST_SKIP() << "needs root to give directories away";
    Put(P("secret"), "root's own\n", 0600);
    fs::create_directory(P("elsewhere"));
  }
  // A directory that kind makes writable by others: "owner", "group" or "world".
  std::string Untrusted(const std::string& name, const std::string& kind = "owner") {
    const std::string d = P(name);
    fs::create_directory(d);
    if (kind == "owner") {
      EXPECT_EQ(chown(d.c_str(), 7447, 7447), 0);
    }
    chmod(d.c_str(), kind == "group" ? 0775 : kind == "world" ? 01777 : 0755);
    return d;
  }
};

TEST_F(UntrustedDirTest, ALinkAtTheNameIsReplacedNotFollowed) {
  for (const char* kind : {"owner", "group", "world"}) {
    SCOPED_TRACE(kind);
    const std::string d = Untrusted(std::string("dash-") + kind, kind);
    fs::create_symlink(P("secret"), d + "/Averaged.json");
    fs::create_symlink(P("secret"), d + "/copy.json");
    Put(P("src"), "{\"copied\": true}\n");
    ASSERT_TRUE(Ok(MakeFile(disk, d + "/Averaged.json", "{}")));
    ASSERT_TRUE(Ok(CopyFile(disk, P("src"), d + "/copy.json")));
    EXPECT_EQ(Slurp(P("secret")), "root's own\n");
    EXPECT_FALSE(fs::is_symlink(d + "/Averaged.json"));
    EXPECT_EQ(Slurp(d + "/Averaged.json"), "{}\n");
    EXPECT_EQ(Slurp(d + "/copy.json"), "{\"copied\": true}\n");
    EXPECT_EQ(Lstat(d + "/Averaged.json").st_uid, 0u);
    EXPECT_EQ(Entries(d), (std::set<std::string>{"Averaged.json", "copy.json"}));
  }
}

TEST_F(UntrustedDirTest, ALinkOnTheWayStopsEveryChange) {
  const std::string g = Untrusted("grafana");
  fs::create_symlink(P("elsewhere"), g + "/dashboards");
  const std::string via = g + "/dashboards";
  const std::string refused = ": " + via + " is a link in a directory that others can write to; it is not followed";
  const std::pair<std::string, std::string> cases[] = {
      {FailureText(MakeFile(disk, via + "/x.json", "{}")), "open " + via + "/x.json" + refused},
      {FailureText(disk.MakeDirs(via + "/sub", 0755)), "mkdir " + via + "/sub" + refused},
      {FailureText(disk.RemoveAll(via + "/x.json")), "remove " + via + "/x.json" + refused},
      {FailureText(disk.Read(via + "/x.json")), "open " + via + "/x.json" + refused},
      {FailureText(disk.List(via)), "list " + via + refused},
      {FailureText(disk.Stat(via + "/x.json")), "stat " + via + "/x.json" + refused},
      {FailureText(disk.MakeTempFile(via + "/t")), "create " + via + "/t.*" + refused},
  };
  for (const auto& [err, want] : cases) EXPECT_EQ(err, want);
  EXPECT_TRUE(Entries(P("elsewhere")).empty());
  // The link itself is something the disk will not look through, but can remove.
  EXPECT_EQ(disk.Stat(via).value_or(TStat{}).Type, Kind::Other);
  ASSERT_TRUE(Ok(disk.RemoveAll(via)));
  EXPECT_TRUE(Entries(g).empty());
  EXPECT_TRUE(fs::is_directory(P("elsewhere")));
}

TEST_F(UntrustedDirTest, LinksInRootsOwnDirectoriesAreStillFollowed) {
  // The administrator's link, and a trusted directory below an untrusted one: names in it can
  // only be changed by root.
  Put(P("srv/prometheus.yml"), "old\n", 0640);
  fs::create_directory(P("etc"));
  fs::create_symlink(P("srv/prometheus.yml"), P("etc/prometheus.yml"));
  const std::string g = Untrusted("grafana");
  fs::create_directory(g + "/rootdir");
  fs::create_symlink(P("srv/prometheus.yml"), g + "/rootdir/link");
  ASSERT_TRUE(Ok(MakeFile(disk, P("etc/prometheus.yml"), "new")));
  EXPECT_TRUE(fs::is_symlink(P("etc/prometheus.yml")));
  EXPECT_EQ(Slurp(P("srv/prometheus.yml")), "new\n");
  ASSERT_TRUE(Ok(MakeFile(disk, g + "/rootdir/link", "newer")));
  EXPECT_EQ(Slurp(P("srv/prometheus.yml")), "newer\n");
  // A trusted link that leads into an untrusted directory is followed only as far as that.
  fs::create_symlink(g, P("etc/grafana"));
  fs::create_symlink(P("elsewhere"), g + "/provisioning");
  EXPECT_FALSE(Ok(MakeFile(disk, P("etc/grafana/provisioning/tavi.yaml"), "x")));
  EXPECT_TRUE(Entries(P("elsewhere")).empty());
}

TEST_F(UntrustedDirTest, APipeAtTheNameNeitherBlocksNorIsWrittenInto) {
  const std::string g = Untrusted("grafana");
  ASSERT_EQ(mkfifo((g + "/fifo").c_str(), 0666), 0);
  EXPECT_EQ(disk.Read(g + "/fifo").value_or("<failed>"), "");  // no writer: empty, at once
  ASSERT_TRUE(Ok(MakeFile(disk, g + "/fifo", "x")));
  EXPECT_TRUE(S_ISREG(Lstat(g + "/fifo").st_mode));
}

// Backups of what a run replaces or removes, below a backup root of the test's own.
class BackupTest : public RealDiskTest {
 protected:
  void SetUp() override {
    RealDiskTest::SetUp();
    root_ = P("backups/tavi-monitoring");
  }
  // The backups of path, oldest first, as names in their directory.
  std::vector<std::string> Backups(const std::string& path) const {
    const std::string dir = root_ + fs::path(path).parent_path().string();
    std::vector<std::string> names;
    if (!fs::exists(dir)) return names;
    for (const auto& e : fs::directory_iterator(dir)) {
      const std::string name = e.path().filename();
      if (name.starts_with(fs::path(path).filename().string() + ".")) names.push_back(name);
    }
    std::sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
      return a.size() != b.size() ? a.size() < b.size() : a < b;
    });
    return names;
  }
  std::string Kept(const std::string& path, const std::string& name) const {
    return root_ + fs::path(path).parent_path().string() + "/" + name;
  }

  std::string root_;
  std::time_t now_ = 1706745599;  // 2024-01-31 23:59:59 UTC
};

TEST_F(BackupTest, ReplacedAndRemovedFilesAreKeptWithModeOwnerAndTime) {
  TRealDisk real;
  TChangeSet disk(real, Backups::Kept, root_);
  disk.Clock = [this] { return now_; };
  Put(P("etc/prometheus.yml"), "jobs of the administrator\n", 0640);
  if (getuid() == 0) {
    ASSERT_EQ(chown(P("etc/prometheus.yml").c_str(), 1234, 5678), 0);
  }
  const struct timespec old[2] = {{1577836800, 0}, {1577836800, 0}};
  ASSERT_EQ(utimensat(AT_FDCWD, P("etc/prometheus.yml").c_str(), old, 0), 0);
  ASSERT_TRUE(Ok(MakeFile(disk, P("etc/prometheus.yml"), "default")));

  const std::string path = P("etc/prometheus.yml");
  ASSERT_EQ(Backups(path), std::vector<std::string>{"prometheus.yml.20240131T235959Z"});
  const std::string copy = Kept(path, "prometheus.yml.20240131T235959Z");
  EXPECT_EQ(Slurp(copy), "jobs of the administrator\n");
  EXPECT_EQ(Mode(copy), 0640u);
  EXPECT_EQ(Lstat(copy).st_mtim.tv_sec, 1577836800);
  if (getuid() == 0) {
    EXPECT_EQ(Lstat(copy).st_uid, 1234u);
    EXPECT_EQ(Lstat(copy).st_gid, 5678u);
  }
  EXPECT_EQ(Mode(root_), 0700u);
  EXPECT_EQ(Slurp(path), "default\n");

  // Later changes in the same run keep nothing more: the backup holds what the run found.
  ASSERT_TRUE(Ok(MakeFile(disk, path, "default with jobs")));
  ASSERT_TRUE(Ok(disk.RemoveAll(path)));
  EXPECT_EQ(Backups(path).size(), 1u);
}

TEST_F(BackupTest, WhatNeedsNoBackup) {
  TRealDisk real;
  TChangeSet disk(real, Backups::Kept, root_);
  Put(P("same"), "same\n");
  Put(P("web.js"), "bundle");
  fs::create_directory(P("empty"));
  ASSERT_TRUE(Ok(MakeFile(disk, P("same"), "same")));                          // unchanged
  ASSERT_TRUE(Ok(MakeFile(disk, P("web.js"), "branded", WithoutBackup())));     // kept elsewhere
  ASSERT_TRUE(Ok(MakeFile(disk, P("new"), "made")));                            // made by the run
  ASSERT_TRUE(Ok(MakeFile(disk, P("new"), "made again")));
  ASSERT_TRUE(Ok(disk.RemoveAll(P("new"))));
  ASSERT_TRUE(Ok(disk.RemoveAll(P("empty"))));                                  // holds nothing
  ASSERT_TRUE(Ok(disk.MakeDirs(P("made/dir"), 0755)));
  Put(P("made/dir/f"), "x");
  ASSERT_TRUE(Ok(disk.RemoveAll(P("made"))));                                   // made by the run
  const std::string tmp = disk.MakeTempDir(P("assets")).value_or("");
  ASSERT_FALSE(tmp.empty());
  ASSERT_TRUE(Ok(MakeFile(disk, tmp + "/merge.sh", "#!/bin/bash")));
  ASSERT_TRUE(Ok(MakeFile(disk, tmp + "/merge.sh", "#!/bin/sh")));
  ASSERT_TRUE(Ok(disk.RemoveAll(tmp)));                                        // a temporary
  EXPECT_FALSE(fs::exists(root_));
}

TEST_F(BackupTest, RemovedTreeIsKeptWholeLinksAsLinks) {
  TRealDisk real;
  TChangeSet disk(real, Backups::Kept, root_);
  disk.Clock = [this] { return now_; };
  Put(P("var/node_exporter/other-tool.prom"), "metric 1\n", 0600);
  Put(P("var/node_exporter/sub/deep.prom"), "metric 2\n");
  fs::create_symlink(P("secret-file"), P("var/node_exporter/link"));
  chmod(P("var/node_exporter").c_str(), 0750);
  ASSERT_TRUE(Ok(disk.RemoveAll(P("var/node_exporter"))));
  EXPECT_FALSE(fs::exists(P("var/node_exporter")));
  const std::string copy = Kept(P("var/node_exporter"), "node_exporter.20240131T235959Z");
  EXPECT_EQ(Slurp(copy + "/other-tool.prom"), "metric 1\n");
  EXPECT_EQ(Mode(copy + "/other-tool.prom"), 0600u);
  EXPECT_EQ(Slurp(copy + "/sub/deep.prom"), "metric 2\n");
  EXPECT_EQ(fs::read_symlink(copy + "/link"), P("secret-file"));
  EXPECT_EQ(Mode(copy), 0750u);
}

TEST_F(BackupTest, OneSecondGetsCountersAndOnlyTheFiveNewestStay) {
  const std::string path = P("etc/tavi.yaml");
  for (int run = 0; run < 7; ++run) {
    TRealDisk real;
  TChangeSet disk(real, Backups::Kept, root_);  // one run each
    disk.Clock = [this] { return now_; };
    if (run == 3) now_ += 1;
    Put(path, "version " + std::to_string(run) + "\n");
    ASSERT_TRUE(Ok(MakeFile(disk, path, "new")));
  }
  EXPECT_EQ(Backups(path), (std::vector<std::string>{"tavi.yaml.20240201T000000Z", "tavi.yaml.20240131T235959Z.2",
                                                     "tavi.yaml.20240201T000000Z.1", "tavi.yaml.20240201T000000Z.2",
                                                     "tavi.yaml.20240201T000000Z.3"}));
  EXPECT_EQ(Slurp(Kept(path, "tavi.yaml.20240131T235959Z.2")), "version 2\n");
  EXPECT_EQ(Slurp(Kept(path, "tavi.yaml.20240201T000000Z.3")), "version 6\n");
}

// Seven runs in one second, and seven more after the clock went back: the name of a backup
// pruned earlier is not taken again, so the newest is never the one pruned.
TEST_F(BackupTest, TheNewestStaysWithinOneSecondAndAfterTheClockWentBack) {
  const std::string path = P("etc/tavi.yaml");
  for (int run = 0; run < 14; ++run) {
    TRealDisk real;
  TChangeSet disk(real, Backups::Kept, root_);
    disk.Clock = [this, run] { return run < 7 ? now_ : now_ - 60; };
    Put(path, "version " + std::to_string(run) + "\n");
    ASSERT_TRUE(Ok(MakeFile(disk, path, "new")));
    std::vector<std::string> kept;
    for (const std::string& name : Backups(path)) kept.push_back(Slurp(Kept(path, name)));
    std::sort(kept.begin(), kept.end());
    std::vector<std::string> want;
    for (int v = std::max(0, run - 4); v <= run; ++v) want.push_back("version " + std::to_string(v) + "\n");
    std::sort(want.begin(), want.end());
    EXPECT_EQ(kept, want) << "after run " << run;
  }
}

// What the run keeps below the backup root by a scheme of its own is never kept again, and a
// removal can do without a backup as a write can.
TEST_F(BackupTest, NothingBelowTheRootIsKeptAgain) {
  TRealDisk real;
  TChangeSet disk(real, Backups::Kept, root_);
  Put(root_ + "/grafana/public/views/index.html", "Grafana's page\n");
  Put(P("img/logo.png"), "logo");
  ASSERT_TRUE(Ok(disk.Write(root_ + "/grafana/public/views/index.html", "newer page\n")));
  ASSERT_TRUE(Ok(disk.RemoveAll(root_ + "/grafana/public")));
  ASSERT_TRUE(Ok(disk.RemoveAll(P("img/logo.png"), WithoutBackup())));
  EXPECT_EQ(Backups(root_ + "/grafana/public/views/index.html"), std::vector<std::string>{});
  EXPECT_EQ(Backups(P("img/logo.png")), std::vector<std::string>{});
  EXPECT_FALSE(fs::exists(root_ + "/grafana/public"));
  EXPECT_FALSE(fs::exists(P("img/logo.png")));
  EXPECT_EQ(fs::directory_iterator(root_ + "/grafana") == fs::directory_iterator(), true);
}

TEST_F(BackupTest, NoBackupNoChange) {
  TRealDisk real;
  TChangeSet disk(real, Backups::Kept, root_);
  Put(P("backups"), "a file where the backup directory would go\n");
  Put(P("f"), "old\n");
  Put(P("d/x"), "x\n");
  EXPECT_FALSE(Ok(MakeFile(disk, P("f"), "new")));
  EXPECT_FALSE(Ok(disk.RemoveAll(P("d"))));
  EXPECT_EQ(Slurp(P("f")), "old\n");
  EXPECT_EQ(Slurp(P("d/x")), "x\n");
}

}  // namespace
}  // namespace platform
