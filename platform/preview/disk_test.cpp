#include "platform/preview/disk.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <iterator>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "platform/change_set.h"
#include "platform/preview/commands.h"
#include "platform/real_disk.h"
#include "platform/services.h"
#include "testing/memory_disk.h"
#include "testing/recording_commands.h"
#include "testing/results.h"

namespace platform {

void PrintTo(Kind kind, std::ostream* os) {
  const char* names[] = {"Absent", "File", "Directory", "Other"};
  *os << names[static_cast<int>(kind)];
}

namespace {

// Fixes the umask before the check disk reads it, and restores it afterwards.
class TUmask {
 public:
  explicit TUmask(mode_t mask) : old_(umask(mask)) {}
  ~TUmask() { umask(old_); }

 private:
  mode_t old_;
};

// Everything the base holds: kind, mode and content of every path.
std::map<std::string, std::tuple<Kind, mode_t, std::string>> Snapshot(const TMemoryDisk& disk) {
  std::map<std::string, std::tuple<Kind, mode_t, std::string>> all;
  for (const std::string& path : disk.Paths()) {
    all[path] = {disk.TypeOf(path), disk.ModeOf(path), disk.Get(path).value_or("")};
  }
  return all;
}

// One change or look through a disk; its failure's text, "" where it succeeded.
using TStep = std::function<std::string(TDisk&)>;

TStep Write(const std::string& path, const std::string& data = "data\n", mode_t newMode = 0666) {
  return [=](TDisk& d) { return FailureText(d.Write(path, data, TWriteOptions{newMode})); };
}
TStep Remove(const std::string& path) {
  return [=](TDisk& d) { return FailureText(d.RemoveAll(path)); };
}
TStep Mkdir(const std::string& path, mode_t mode = 0755) {
  return [=](TDisk& d) { return FailureText(d.MakeDirs(path, mode)); };
}
TStep Read(const std::string& path) {
  return [=](TDisk& d) { return FailureText(d.Read(path)); };
}
TStep List(const std::string& path) {
  return [=](TDisk& d) { return FailureText(d.List(path)); };
}

// Everything Open gives, to compare with what Read gives.
std::string ReadAll(TFileReader& reader) {
  std::string all;
  char buffer[4];
  for (size_t n; (n = reader.Read(buffer, sizeof buffer).value_or(0)) > 0;) all.append(buffer, n);
  return all;
}

std::vector<std::tuple<std::string, std::vector<std::string>, std::vector<std::string>>> Sections(
    const TPreviewJournal& journal) {
  std::vector<std::tuple<std::string, std::vector<std::string>, std::vector<std::string>>> out;
  for (const auto& s : journal.Sections()) out.emplace_back(s.Header, s.Paths, s.Actions);
  return out;
}

void PutLayout(TMemoryDisk& disk) {
  disk.Put("/etc/a.conf", "a\n", 0640);
  disk.Put("/etc/app/x.conf", "x\n");
  disk.Put("/etc/app/y.conf", "y\n");
  disk.Put("/etc/app/sub/z", "z\n");
  disk.PutDir("/usr/share");
}

class PreviewDiskTest : public ::testing::Test {
 protected:
  PreviewDiskTest() { PutLayout(base); }

  TUmask mask{022};
  TMemoryDisk base;
  TPreviewJournal journal;
  TPreviewDisk overlay{base};
  TChangeSet disk{overlay, journal};
};

// What a path looks like through the check disk afterwards; data only for a file.
struct TView {
  std::string path;
  Kind type;
  mode_t mode;
  std::string data;
};
TView File(const std::string& path, mode_t mode, const std::string& data) { return {path, Kind::File, mode, data}; }
TView Dir(const std::string& path, mode_t mode) { return {path, Kind::Directory, mode, ""}; }
TView Absent(const std::string& path) { return {path, Kind::Absent, 0, ""}; }

struct TListing {
  std::string dir;
  std::vector<std::string> names;
  std::string err;  // "": listed
};

struct ViewCase {
  const char* name;
  std::vector<TStep> steps;
  std::vector<TView> views;
  std::vector<TListing> listings;
  std::vector<std::string> recorded;
};

TEST_F(PreviewDiskTest, ReadsSeeTheKeptChangesWhileTheBaseStaysAsItWas) {
  const ViewCase cases[] = {
      {"new file",
       {Write("/etc/new.conf", "n\n")},
       {File("/etc/new.conf", 0644, "n\n")},
       {{"/etc", {"a.conf", "app", "new.conf"}, {}}},
       {"/etc/new.conf"}},
      {"changed file keeps its mode",
       {Write("/etc/a.conf", "b\n", 0600)},
       {File("/etc/a.conf", 0640, "b\n")},
       {},
       {"/etc/a.conf"}},
      {"made directories, the mode less the umask",
       {Mkdir("/usr/local/bin", 0777), Write("/usr/local/bin/run", "#!/bin/sh\n", 0750)},
       {Dir("/usr/local", 0755), File("/usr/local/bin/run", 0750, "#!/bin/sh\n")},
       {{"/usr", {"local", "share"}, {}}, {"/usr/local/bin", {"run"}, {}}},
       {"/usr/local", "/usr/local/bin", "/usr/local/bin/run"}},
      {"removed tree hides everything below it",
       {Remove("/etc/app")},
       {Absent("/etc/app"), Absent("/etc/app/x.conf"), Absent("/etc/app/sub/z"),
        File("/etc/a.conf", 0640, "a\n")},
       {{"/etc", {"a.conf"}, {}},
        {"/etc/app", {}, "list /etc/app: No such file or directory"},
        {"/etc/app/sub", {}, "list /etc/app/sub: No such file or directory"}},
       {"/etc/app"}},
      {"removed and made again hides the old children",
       {Remove("/etc/app"), Mkdir("/etc/app", 0700), Write("/etc/app/x.conf", "new\n")},
       {Dir("/etc/app", 0700), File("/etc/app/x.conf", 0644, "new\n"),
        Absent("/etc/app/y.conf"), Absent("/etc/app/sub/z")},
       {{"/etc/app", {"x.conf"}, {}}},
       {"/etc/app", "/etc/app/x.conf"}},
      {"listing merges base, made and removed entries",
       {Write("/etc/app/w.conf"), Remove("/etc/app/x.conf"), Mkdir("/etc/app/m"), Write("/etc/app/m/k")},
       {Absent("/etc/app/x.conf"), File("/etc/app/m/k", 0644, "data\n")},
       {{"/etc/app", {"m", "sub", "w.conf", "y.conf"}, {}}, {"/etc/app/m", {"k"}, {}}},
       {"/etc/app/w.conf", "/etc/app/x.conf", "/etc/app/m", "/etc/app/m/k"}},
      {"file in place of a directory",
       {Remove("/etc/app"), Write("/etc/app", "f\n")},
       {File("/etc/app", 0644, "f\n"), Absent("/etc/app/x.conf")},
       {{"/etc/app", {}, "list /etc/app: Not a directory"}},
       {"/etc/app"}},
      {"nothing to change is not recorded",
       {Write("/etc/a.conf", "a\n"), Remove("/nothing"), Remove("/etc/a.conf/below"), Mkdir("/etc/app/sub")},
       {File("/etc/a.conf", 0640, "a\n")},
       {},
       {}},
      {"each path once, also when written back",
       {Write("/etc/a.conf", "b\n"), Write("/etc/a.conf", "a\n"), Write("/etc//app/./new")},
       {File("/etc/a.conf", 0640, "a\n"), File("/etc/app/new", 0644, "data\n")},
       {},
       {"/etc/a.conf", "/etc/app/new"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TMemoryDisk host;
    PutLayout(host);
    const auto before = Snapshot(host);
    TPreviewJournal record;
    TPreviewDisk overlay(host);
    TChangeSet check(overlay, record);

    for (const TStep& step : c.steps) ASSERT_EQ(step(check), "");

    for (const TView& v : c.views) {
      SCOPED_TRACE(v.path);
      const auto st = check.Stat(v.path);
      ASSERT_TRUE(Ok(st));
      EXPECT_EQ(st->Type, v.type);
      EXPECT_EQ(st->Mode, v.mode);
      if (v.type == Kind::File) {
        EXPECT_EQ(st->Size, v.data.size());
        EXPECT_EQ(check.Read(v.path).value_or("<failed>"), v.data);
        const auto reader = check.Open(v.path);
        ASSERT_TRUE(Ok(reader));
        EXPECT_EQ(ReadAll(**reader), v.data);
      } else if (v.type == Kind::Absent) {
        EXPECT_EQ(FailureText(check.Read(v.path)), "open " + v.path + ": No such file or directory");
        EXPECT_EQ(FailureText(check.Open(v.path)), "open " + v.path + ": No such file or directory");
      }
    }
    for (const TListing& l : c.listings) {
      const auto names = check.List(l.dir);
      EXPECT_EQ(FailureText(names), l.err) << l.dir;
      EXPECT_EQ(names.value_or(std::vector<std::string>{}), l.names) << l.dir;
    }
    ASSERT_EQ(record.Sections().size(), c.recorded.empty() ? 0u : 1u);
    if (!c.recorded.empty()) {
      EXPECT_EQ(record.Sections()[0].Paths, c.recorded);
    }

    EXPECT_EQ(Snapshot(host), before);
    EXPECT_TRUE(host.Changes().empty());
  }
}

// The same layout on a real directory and under the check disk: every refusal reads the same.
TEST_F(PreviewDiskTest, RefusalsReadLikeTheRealDisk) {
  char tmpl[] = "/tmp/check_disk_test.XXXXXX";
  ASSERT_NE(mkdtemp(tmpl), nullptr);
  const std::string r = tmpl;
  TRealDisk real;
  TMemoryDisk host;
  TPreviewJournal record;
  TPreviewDisk overlay(host);
  TChangeSet check(overlay, record);
  for (TDisk* d : {static_cast<TDisk*>(&real), static_cast<TDisk*>(&host)}) {
    ASSERT_TRUE(Ok(d->MakeDirs(r + "/etc/app", 0755)));
    ASSERT_TRUE(Ok(d->Write(r + "/etc/a.conf", "a\n")));
  }
  const auto before = Snapshot(host);

  const TStep steps[] = {
      Write(r + "/missing/f"),   Write(r + "/etc/a.conf/x"), Write(r + "/etc/app"),
      Mkdir(r + "/etc/a.conf/d"), Mkdir(r + "/etc/a.conf"),   Read(r + "/etc/app"),
      Read(r + "/none"),          List(r + "/none"),          List(r + "/etc/a.conf"),
      Remove(r + "/etc/app"),     Write(r + "/etc/app/f"),    Mkdir(r + "/etc/app/d/e", 0700),
      Write(r + "/etc/app/d/f"),  Write(r + "/etc/app/d"),    Read(r + "/etc/app/d"),
  };
  for (size_t i = 0; i < std::size(steps); ++i) EXPECT_EQ(steps[i](check), steps[i](real)) << "step " << i;

  EXPECT_EQ(Snapshot(host), before);
  std::filesystem::remove_all(r);
}

// -diff says nothing succeeds that the real disk refuses: a link in a directory that others can
// write to is not followed on the way to a change, and a link at the name is replaced itself.
TEST_F(PreviewDiskTest, LinksTheRealDiskDoesNotFollowAreNotFollowedHereEither) {
  if (getuid() != 0) GTEST_SKIP() << "needs root to give a directory away";
  char tmpl[] = "/tmp/check_disk_test.XXXXXX";
  ASSERT_NE(mkdtemp(tmpl), nullptr);
  const std::string r = tmpl;
  const std::string g = r + "/grafana";
  TRealDisk real;
  ASSERT_TRUE(Ok(real.MakeDirs(g, 0755)));
  ASSERT_TRUE(Ok(real.MakeDirs(r + "/etc", 0755)));
  ASSERT_TRUE(Ok(real.Write(r + "/etc/shadow", "secret\n")));
  ASSERT_EQ(chown(g.c_str(), 7447, 7447), 0);
  std::filesystem::create_symlink(r + "/etc", g + "/dashboards");
  std::filesystem::create_symlink(r + "/etc/shadow", g + "/tavi.yaml");

  TPreviewJournal record;
  TPreviewDisk overlay(real);
  TChangeSet check(overlay, record);
  const TStep refused[] = {Write(g + "/dashboards/x.json"), Mkdir(g + "/dashboards/sub"),
                           Remove(g + "/dashboards/shadow")};
  for (const TStep& step : refused) EXPECT_NE(step(check), "");
  ASSERT_EQ(Write(g + "/tavi.yaml", "datasources\n")(check), "");
  EXPECT_EQ(check.Read(g + "/tavi.yaml").value_or("<failed>"), "datasources\n");
  // Nothing of the base changed, and the link was not taken for the file it names: no backup.
  EXPECT_EQ(real.Read(r + "/etc/shadow").value_or("<failed>"), "secret\n");
  EXPECT_TRUE(std::filesystem::is_symlink(g + "/tavi.yaml"));
  EXPECT_TRUE(record.Sections().empty() || record.Sections()[0].Notes.empty());

  // The real disk does what -diff said.
  for (const TStep& step : refused) EXPECT_NE(step(real), "");
  ASSERT_EQ(Write(g + "/tavi.yaml", "datasources\n")(real), "");
  EXPECT_EQ(real.Read(r + "/etc/shadow").value_or("<failed>"), "secret\n");
  EXPECT_FALSE(std::filesystem::is_symlink(g + "/tavi.yaml"));
  std::filesystem::remove_all(r);
}

TEST_F(PreviewDiskTest, BackupsAreNotedNotMade) {
  base.Put("/etc/app/sub/keep", "");
  journal.BeginSection("s");
  ASSERT_TRUE(Ok(disk.Write("/etc/a.conf", "changed\n")));   // a base file: kept first
  ASSERT_TRUE(Ok(disk.Write("/etc/a.conf", "again\n")));     // already noted
  ASSERT_TRUE(Ok(disk.Write("/etc/app/x.conf", "x\n")));     // unchanged
  ASSERT_TRUE(Ok(disk.Write("/etc/new.conf", "n\n")));       // new
  ASSERT_TRUE(Ok(disk.Write("/etc/new.conf", "m\n")));       // the run's own
  ASSERT_TRUE(Ok(disk.Write("/etc/app/y.conf", "web\n", WithoutBackup())));
  ASSERT_TRUE(Ok(disk.RemoveAll("/etc/app/sub")));           // holds files
  ASSERT_TRUE(Ok(disk.MakeDirs("/srv/empty", 0755)));
  ASSERT_TRUE(Ok(disk.RemoveAll("/srv/empty")));             // the run's own
  ASSERT_TRUE(Ok(disk.RemoveAll("/usr/share")));             // empty
  EXPECT_EQ(journal.Sections()[0].Notes,
            (std::vector<std::string>{"would back up /etc/a.conf", "would back up /etc/app/sub"}));
  EXPECT_EQ(base.TypeOf(kBackupRoot), Kind::Absent);
}

// Copies that are no configuration (a cached download, a kept original) show as their own line,
// once, and are read back like any change; what lies below the backup root is never backed up.
TEST_F(PreviewDiskTest, ChangesWithANoteShowAsTheNote) {
  base.Put("/var/cache/tavi/d.json", "old\n");
  const std::string kept = std::string(kBackupRoot) + "/grafana/public/views/index.html";
  base.Put(kept, "Grafana's\n");
  journal.BeginSection("s");
  disk.ShowAs("/var/cache/tavi/d.json", "would cache /var/cache/tavi/d.json");
  ASSERT_TRUE(Ok(disk.Write("/var/cache/tavi/d.json", "new\n")));
  const TWriteOptions original = WithoutBackup();
  for (const std::string& path : {kept, kept + ".sha256"}) disk.ShowAs(path, "would keep the original");
  ASSERT_TRUE(Ok(disk.Write(kept, "newer\n", original)));
  ASSERT_TRUE(Ok(disk.Write(kept + ".sha256", "sum\n", original)));
  disk.ShowAs(kept + ".sha256", "would keep the original");
  ASSERT_TRUE(Ok(disk.RemoveAll(kept + ".sha256", original)));
  ASSERT_TRUE(Ok(disk.WriteGathered("/etc/pieces", {"a", "", "bc"})));
  EXPECT_EQ(journal.Sections()[0].Notes,
            (std::vector<std::string>{"would back up /var/cache/tavi/d.json", "would cache /var/cache/tavi/d.json",
                                      "would keep the original"}));
  EXPECT_EQ(journal.Sections()[0].Paths, std::vector<std::string>{"/etc/pieces"});
  EXPECT_EQ(disk.Read("/var/cache/tavi/d.json").value_or("<failed>"), "new\n");
  const auto mapped = disk.Map("/etc/pieces");
  ASSERT_TRUE(Ok(mapped));
  EXPECT_EQ((*mapped)->Data(), "abc");
  EXPECT_EQ(disk.Stat(kept + ".sha256").value_or(TStat{Kind::Other}).Type, Kind::Absent);
  EXPECT_EQ(base.Get(kept), "Grafana's\n");
}

TEST_F(PreviewDiskTest, TemporariesAreReallyWrittenOnTheBase) {
  const std::string dir = disk.MakeTempDir("/tmp/assets").value_or("");
  const std::string file = disk.MakeTempFile("/tmp/report").value_or("");
  ASSERT_FALSE(dir.empty());
  ASSERT_FALSE(file.empty());
  EXPECT_EQ(base.TypeOf(dir), Kind::Directory);
  EXPECT_EQ(base.ModeOf(file), 0600u);

  ASSERT_TRUE(Ok(disk.MakeDirs(dir + "/a/b", 0755)));
  ASSERT_TRUE(Ok(disk.Write(dir + "/a/b/f", "unpacked")));
  ASSERT_TRUE(Ok(disk.Write(dir + "/a/gone", "gone")));
  ASSERT_TRUE(Ok(disk.RemoveAll(dir + "/a/gone")));
  ASSERT_TRUE(Ok(disk.Write(file, "report")));
  EXPECT_EQ(base.Get(dir + "/a/b/f"), "unpacked");
  EXPECT_EQ(base.TypeOf(dir + "/a/gone"), Kind::Absent);
  EXPECT_EQ(base.Get(file), "report");
  EXPECT_EQ(disk.List(dir + "/a").value_or(std::vector<std::string>{}), std::vector<std::string>{"b"});

  // A name that only begins like a temporary is the host's, so it is kept.
  ASSERT_TRUE(Ok(disk.Write(dir + "0", "kept")));
  EXPECT_EQ(base.TypeOf(dir + "0"), Kind::Absent);
  EXPECT_EQ(disk.Read(dir + "0").value_or("<failed>"), "kept");

  ASSERT_EQ(journal.Sections().size(), 1u);
  EXPECT_EQ(journal.Sections()[0].Paths, std::vector<std::string>{dir + "0"});
  disk.RemoveTemporaries();
  EXPECT_EQ(base.TypeOf(dir), Kind::Absent);
  EXPECT_EQ(base.TypeOf(dir + "/a/b/f"), Kind::Absent);
  EXPECT_EQ(base.TypeOf(file), Kind::Absent);
}

TEST_F(PreviewDiskTest, JournalKeepsSectionsPathsAndActionsInOrder) {
  TRecordingCommands runner;
  runner.Fail("systemctl");
  TPreviewCommands commands(runner, journal);

  journal.BeginSection("one");
  ASSERT_TRUE(Ok(disk.Write("/etc/a.conf", "b\n")));
  ASSERT_TRUE(Ok(disk.MakeDirs("/srv/x", 0755)));
  EXPECT_EQ(FailureText(commands.Query(Systemctl("is-active", "x"))), "exit status 1");  // queries really run
  EXPECT_TRUE(Ok(commands.Action(Systemctl("daemon-reload"))));
  journal.BeginSection("two");
  ASSERT_TRUE(Ok(disk.Write("/etc/a.conf", "c\n")));
  ASSERT_TRUE(Ok(disk.RemoveAll("/srv")));
  ASSERT_TRUE(Ok(disk.RemoveAll("/etc/app")));
  ASSERT_TRUE(Ok(commands.Action(Systemctl("restart", "b"))));
  ASSERT_TRUE(Ok(commands.Action(Systemctl("start", "c"))));
  journal.BeginSection("three");

  using S = std::vector<std::string>;
  EXPECT_EQ(Sections(journal), (std::vector<std::tuple<std::string, S, S>>{
                                   {"one", {"/etc/a.conf", "/srv", "/srv/x"}, {"systemctl daemon-reload"}},
                                   {"two", {"/etc/app"}, {"systemctl restart b", "systemctl start c"}},
                                   {"three", {}, {}}}));
  EXPECT_EQ(runner.Commands(), S{"systemctl is-active x"});
  EXPECT_TRUE(runner.Actions().empty());
}

TEST_F(PreviewDiskTest, EditsReachTheJournal) {
  disk.Explain("/usr/share/app.js", "set the title");
  ASSERT_TRUE(Ok(disk.Write("/usr/share/app.js", "v1", TWriteOptions{0644})));
  disk.Explain("/usr/share/app.js", "dropped the banner");
  ASSERT_TRUE(Ok(disk.Write("/usr/share/app.js", "v2", TWriteOptions{0644})));
  disk.Explain("/etc/a.conf", "nothing at all");
  ASSERT_TRUE(Ok(disk.Write("/etc/a.conf", "a\n", TWriteOptions{0644})));
  ASSERT_TRUE(Ok(disk.Write("/etc/app/x.conf", "changed\n")));
  EXPECT_EQ(journal.EditsOf("/usr/share/app.js"), "set the title, dropped the banner");
  EXPECT_EQ(journal.EditsOf("/etc/a.conf"), "");
  EXPECT_EQ(journal.EditsOf("/etc/app/x.conf"), "");
}

}  // namespace
}  // namespace platform
