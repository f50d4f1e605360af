#include "utils/files.h"

#include <gtest/gtest.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <fstream>
#include <set>
#include <sstream>
#include <string>

#include "re2/re2.h"

namespace fs = std::filesystem;

namespace {

class FilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/files_test.XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
    oldMask_ = umask(022);
  }
  void TearDown() override {
    umask(oldMask_);
    fs::permissions(dir_, fs::perms::owner_all, fs::perm_options::add);
    fs::remove_all(dir_);
  }

  std::string P(const std::string& name) const { return dir_ + "/" + name; }

  static std::string Slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }
  static void Put(const std::string& path, const std::string& text, mode_t mode = 0644) {
    std::ofstream(path, std::ios::binary) << text;
    chmod(path.c_str(), mode);
  }
  static mode_t Mode(const std::string& path) {
    struct stat st {};
    EXPECT_EQ(stat(path.c_str(), &st), 0) << path;
    return st.st_mode & 07777;
  }
  // Names in the directory, so a leftover temporary file shows.
  std::set<std::string> Entries(const std::string& d = "") const {
    std::set<std::string> names;
    for (const auto& e : fs::directory_iterator(d.empty() ? dir_ : d)) names.insert(e.path().filename());
    return names;
  }

  std::string dir_;
  mode_t oldMask_ = 0;
};

struct WriteCase {
  const char* name;
  bool exists;
  std::string before;
  std::string content;
  std::string wantMake;
  std::string wantAppend;
};

TEST_F(FilesTest, MakeAndAppendContents) {
  const WriteCase cases[] = {
      {"empty new", false, "", "", "\n", "\n"},
      {"new", false, "", "abc", "abc\n", "abc\n"},
      {"over longer", true, "a much longer old content\nline 2\n", "new", "new\n",
       "a much longer old content\nline 2\nnew\n"},
      {"content ending in newline", true, "x\n", "y\n", "y\n\n", "x\ny\n\n"},
      {"binary", true, std::string("\0\1", 2), std::string("\0z", 2), std::string("\0z\n", 3),
       std::string("\0\1\0z\n", 5)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string mk = P("make"), ap = P("append");
    fs::remove(mk);
    fs::remove(ap);
    if (c.exists) {
      Put(mk, c.before);
      Put(ap, c.before);
    }
    EXPECT_EQ(MakeFile(mk, c.content), std::nullopt);
    EXPECT_EQ(AppendFile(ap, c.content), std::nullopt);
    EXPECT_EQ(Slurp(mk), c.wantMake);
    EXPECT_EQ(Slurp(ap), c.wantAppend);
    EXPECT_EQ(Entries(), (std::set<std::string>{"make", "append"}));
  }
}

TEST_F(FilesTest, AppendTwiceKeepsBoth) {
  EXPECT_EQ(AppendFile(P("f"), "one"), std::nullopt);
  EXPECT_EQ(AppendFile(P("f"), "two"), std::nullopt);
  EXPECT_EQ(Slurp(P("f")), "one\ntwo\n");
}

TEST_F(FilesTest, NewFileModesFollowUmask) {
  struct ModeCase {
    mode_t mask, make, append, copy;
  };
  Put(P("src"), "s");
  for (const auto& c : {ModeCase{022, 0644, 0644, 0644}, ModeCase{0, 0666, 0644, 0666},
                        ModeCase{077, 0600, 0600, 0600}, ModeCase{002, 0664, 0644, 0664}}) {
    SCOPED_TRACE(c.mask);
    for (const char* n : {"m", "a", "c"}) fs::remove(P(n));
    umask(c.mask);
    ASSERT_EQ(MakeFile(P("m"), "x"), std::nullopt);
    ASSERT_EQ(AppendFile(P("a"), "x"), std::nullopt);
    ASSERT_EQ(CopyFile(P("src"), P("c")), std::nullopt);
    EXPECT_EQ(Mode(P("m")), c.make);
    EXPECT_EQ(Mode(P("a")), c.append);
    EXPECT_EQ(Mode(P("c")), c.copy);
  }
}

TEST_F(FilesTest, ExistingTargetKeepsModeAndOwner) {
  for (mode_t mode : {0600, 0640, 0755, 04750, 0400}) {
    SCOPED_TRACE(mode);
    Put(P("m"), "old", mode);
    Put(P("a"), "old", mode);
    Put(P("c"), "old", mode);
    Put(P("src"), "copied", 0600);
    if (getuid() == 0) {
      ASSERT_EQ(chown(P("m").c_str(), 1234, 5678), 0);
      chmod(P("m").c_str(), mode);  // chown clears set-id bits
    }
    struct stat before {};
    ASSERT_EQ(stat(P("m").c_str(), &before), 0);
    ASSERT_EQ(MakeFile(P("m"), "new"), std::nullopt);
    ASSERT_EQ(AppendFile(P("a"), "new"), std::nullopt);
    ASSERT_EQ(CopyFile(P("src"), P("c")), std::nullopt);
    EXPECT_EQ(Mode(P("m")), mode);
    EXPECT_EQ(Mode(P("a")), mode);
    EXPECT_EQ(Mode(P("c")), mode);
    struct stat after {};
    ASSERT_EQ(stat(P("m").c_str(), &after), 0);
    EXPECT_EQ(after.st_uid, before.st_uid);
    EXPECT_EQ(after.st_gid, before.st_gid);
    EXPECT_EQ(Slurp(P("m")), "new\n");
    EXPECT_EQ(Slurp(P("a")), "oldnew\n");
    EXPECT_EQ(Slurp(P("c")), "copied");
  }
}

TEST_F(FilesTest, SymbolicLinksAreFollowed) {
  fs::create_directory(P("real"));
  Put(P("real/target"), "old\n", 0640);
  fs::create_symlink("real/target", P("rel"));        // relative link
  fs::create_symlink(P("rel"), P("chain"));           // link to a link
  ASSERT_EQ(MakeFile(P("chain"), "made"), std::nullopt);
  EXPECT_TRUE(fs::is_symlink(P("chain")));
  EXPECT_TRUE(fs::is_symlink(P("rel")));
  EXPECT_EQ(Slurp(P("real/target")), "made\n");
  EXPECT_EQ(Mode(P("real/target")), 0640);

  ASSERT_EQ(AppendFile(P("rel"), "more"), std::nullopt);
  EXPECT_TRUE(fs::is_symlink(P("rel")));
  EXPECT_EQ(Slurp(P("real/target")), "made\nmore\n");

  Put(P("src"), "copied");
  ASSERT_EQ(CopyFile(P("src"), P("chain")), std::nullopt);
  EXPECT_TRUE(fs::is_symlink(P("chain")));
  EXPECT_EQ(Slurp(P("real/target")), "copied");
  EXPECT_EQ(Entries(P("real")), std::set<std::string>{"target"});
}

TEST_F(FilesTest, DanglingLinkTargetIsCreated) {
  fs::create_directory(P("d"));
  fs::create_symlink(P("d/new"), P("link"));
  ASSERT_EQ(MakeFile(P("link"), "x"), std::nullopt);
  EXPECT_TRUE(fs::is_symlink(P("link")));
  EXPECT_EQ(Slurp(P("d/new")), "x\n");
  EXPECT_EQ(Mode(P("d/new")), 0644);
}

TEST_F(FilesTest, LinkLoopIsAnError) {
  fs::create_symlink(P("b"), P("a"));
  fs::create_symlink(P("a"), P("b"));
  auto err = MakeFile(P("a"), "x");
  ASSERT_TRUE(err);
  EXPECT_NE(err->find(P("a")), std::string::npos) << *err;
}

TEST_F(FilesTest, ErrorsNameThePathAndLeaveNothing) {
  auto err = MakeFile(P("missing/f"), "x");
  ASSERT_TRUE(err);
  EXPECT_EQ(*err, "open " + P("missing/f") + ": No such file or directory");
  err = AppendFile(P("missing/f"), "x");
  ASSERT_TRUE(err);
  EXPECT_EQ(*err, "open " + P("missing/f") + ": No such file or directory");

  fs::create_directory(P("dir"));
  err = MakeFile(P("dir"), "x");
  ASSERT_TRUE(err);
  EXPECT_EQ(*err, "open " + P("dir") + ": Is a directory");
  EXPECT_EQ(Entries(), (std::set<std::string>{"dir"}));
  EXPECT_TRUE(Entries(P("dir")).empty());
}

TEST_F(FilesTest, UnwritableDirectoryLeavesOldFile) {
  Put(P("f"), "old\n", 0666);
  // The file itself stays writable; only the directory refuses new entries.
  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    if (getuid() == 0) {
      if (chown(dir_.c_str(), 65534, 65534) != 0 || setgid(65534) != 0 || setuid(65534) != 0) _exit(10);
    }
    if (chmod(dir_.c_str(), 0500) != 0) _exit(11);
    auto err = MakeFile(P("f"), "new");
    if (!err || *err != "open " + P("f") + ": Permission denied") _exit(1);
    if (!AppendFile(P("f"), "new")) _exit(2);
    _exit(0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  fs::permissions(dir_, fs::perms::owner_all);
  EXPECT_EQ(Slurp(P("f")), "old\n");
  EXPECT_EQ(Entries(), std::set<std::string>{"f"});
}

// A write that fails midway (file size limit) must keep the old file whole and leave no temp file.
TEST_F(FilesTest, FailedWriteKeepsOldFile) {
  Put(P("f"), "old content\n", 0640);
  Put(P("src"), std::string(64 * 1024, 's'));
  const std::string big(64 * 1024, 'x');
  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    signal(SIGXFSZ, SIG_IGN);
    struct rlimit lim {16 * 1024, 16 * 1024};
    setrlimit(RLIMIT_FSIZE, &lim);
    int bad = 0;
    auto err = MakeFile(P("f"), big);
    if (!err || !RE2::FullMatch(*err, "write .*/f: File too large")) bad |= 1;
    if (!AppendFile(P("f"), big)) bad |= 2;
    if (!CopyFile(P("src"), P("f"))) bad |= 4;
    _exit(bad);
  }
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(Slurp(P("f")), "old content\n");
  EXPECT_EQ(Mode(P("f")), 0640);
  EXPECT_EQ(Entries(), (std::set<std::string>{"f", "src"}));
}

TEST_F(FilesTest, CopyMakesMissingParentsPrivate) {
  Put(P("src"), "payload\nwith lines");
  ASSERT_EQ(CopyFile(P("src"), P("a/b/c/dst")), std::nullopt);
  EXPECT_EQ(Slurp(P("a/b/c/dst")), "payload\nwith lines");
  for (const char* d : {"a", "a/b", "a/b/c"}) EXPECT_EQ(Mode(P(d)), 0700) << d;

  // Existing directories are left as they are.
  fs::create_directory(P("open"));
  chmod(P("open").c_str(), 0755);
  ASSERT_EQ(CopyFile(P("src"), P("open/x/dst")), std::nullopt);
  EXPECT_EQ(Mode(P("open")), 0755);
  EXPECT_EQ(Mode(P("open/x")), 0700);
}

TEST_F(FilesTest, CopyFromMissingSourceChangesNothing) {
  Put(P("dst"), "keep");
  auto err = CopyFile(P("nope"), P("new/dir/dst"));
  ASSERT_TRUE(err);
  EXPECT_EQ(*err, "stat " + P("nope") + ": No such file or directory");
  EXPECT_FALSE(fs::exists(P("new")));
  EXPECT_TRUE(CopyFile(P("nope"), P("dst")));
  EXPECT_EQ(Slurp(P("dst")), "keep");
}

TEST_F(FilesTest, CopyFromDirectoryReturnsReadError) {
  fs::create_directory(P("srcdir"));
  Put(P("dst"), "keep");
  auto err = CopyFile(P("srcdir"), P("dst"));
  ASSERT_TRUE(err);
  EXPECT_EQ(*err, "read " + P("srcdir") + ": Is a directory");
  EXPECT_EQ(Slurp(P("dst")), "keep");
  EXPECT_EQ(Entries(), (std::set<std::string>{"srcdir", "dst"}));
}

TEST_F(FilesTest, CopyLargeFileExactly) {
  std::string data;
  for (unsigned i = 0; i < 300000; ++i) data += static_cast<char>(i * 7919u % 251u);
  Put(P("src"), data);
  ASSERT_EQ(CopyFile(P("src"), P("dst")), std::nullopt);
  EXPECT_EQ(Slurp(P("dst")), data);
}

TEST_F(FilesTest, CharacterDeviceIsWrittenInPlace) {
  // /dev/null must never be replaced by a regular file.
  fs::create_symlink("/dev/null", P("null"));
  EXPECT_EQ(MakeFile(P("null"), "x"), std::nullopt);
  EXPECT_EQ(AppendFile(P("null"), "x"), std::nullopt);
  struct stat st {};
  ASSERT_EQ(stat("/dev/null", &st), 0);
  EXPECT_TRUE(S_ISCHR(st.st_mode));
}

TEST_F(FilesTest, ReadFile) {
  std::string out = "stale";
  Put(P("f"), std::string("a\0b\n", 4));
  ASSERT_EQ(ReadFile(P("f"), out), std::nullopt);
  EXPECT_EQ(out, std::string("a\0b\n", 4));
  auto err = ReadFile(P("none"), out);
  ASSERT_TRUE(err);
  EXPECT_EQ(*err, "open " + P("none") + ": No such file or directory");
  fs::create_directory(P("d"));
  err = ReadFile(P("d"), out);
  ASSERT_TRUE(err);
  EXPECT_EQ(*err, "read " + P("d") + ": Is a directory");
}

TEST(MkTmpName, FormAndUniqueness) {
  std::set<std::string> seen;
  for (int i = 0; i < 200; ++i) {
    const std::string name = MkTmpName("/tmp/assets");
    EXPECT_TRUE(RE2::FullMatch(name, R"(/tmp/assets\.[0-9a-f]{12})")) << name;
    seen.insert(name);
  }
  EXPECT_EQ(seen.size(), 200u);
  EXPECT_TRUE(RE2::FullMatch(MkTmpName(""), R"(\.[0-9a-f]{12})"));
  EXPECT_FALSE(fs::exists(MkTmpName("/tmp/assets")));
}

// Runs body in a child inside a fresh network namespace; the host's own network is never touched.
// Returns the child's exit status, or -1 when namespaces are not available here.
int InNetNamespace(const std::function<int()>& body) {
  pid_t pid = fork();
  if (pid < 0) return -1;
  if (pid == 0) {
    if (unshare(CLONE_NEWNET) != 0) _exit(77);
    _exit(body());
  }
  int status = 0;
  waitpid(pid, &status, 0);
  if (!WIFEXITED(status)) return -1;
  return WEXITSTATUS(status) == 77 ? -1 : WEXITSTATUS(status);
}

int RunQuiet(const std::string& cmd) { return std::system((cmd + " >/dev/null 2>&1").c_str()); }

struct IpCase {
  const char* name;
  std::string setup;  // ip commands run inside the namespace
  std::string want;
};

TEST(ResolveHostIp, InPrivateNetworks) {
  if (geteuid() != 0 || RunQuiet("command -v ip") != 0) GTEST_SKIP() << "needs root and ip";
  const IpCase cases[] = {
      {"only loopback", "ip link set lo up", ""},
      {"loopback and IPv6 only",
       "ip link set lo up && ip link add d0 type bridge && ip link set d0 up && ip -6 addr add fd00::5/64 dev d0",
       ""},
      {"ethernet-like address, interface down",
       "ip link set lo up && ip link add d0 type bridge && ip addr add 192.168.1.23/24 dev d0", "192.168.1.23"},
      {"loopback range outside lo",
       "ip link add d0 type bridge && ip addr add 127.5.5.5/8 dev d0 && ip addr add 10.9.8.7/16 dev d0",
       "10.9.8.7"},
      {"first of several in system order",
       "ip link add d0 type bridge && ip link add d1 type bridge && ip addr add 172.16.0.9/12 dev d0 && "
       "ip addr add 192.168.7.1/24 dev d1 && ip addr add 172.16.0.10/12 dev d0",
       "172.16.0.9"},
      {"link-local qualifies", "ip link add d0 type bridge && ip addr add 169.254.3.4/16 dev d0", "169.254.3.4"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const int rc = InNetNamespace([&c] {
      if (RunQuiet(c.setup) != 0) return 3;
      auto [ip, err] = ResolveHostIp();
      if (ip != c.want) return 1;
      if (c.want.empty() ? err != std::optional<std::string>("not found interfaces") : err.has_value()) return 2;
      return 0;
    });
    if (rc == -1) GTEST_SKIP() << "network namespaces unavailable";
    EXPECT_EQ(rc, 0);
  }
}

}  // namespace
