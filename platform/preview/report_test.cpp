#include "platform/preview/report.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "platform/change_set.h"
#include "platform/preview/commands.h"
#include "platform/preview/disk.h"
#include "testing/memory_disk.h"
#include "platform/real_disk.h"
#include "platform/services.h"
#include "testing/recording_commands.h"
#include "testing/results.h"
#include "utils/path.h"

namespace fs = std::filesystem;

namespace platform {
namespace {

bool Have(const std::string& tool) { return std::system(("command -v " + tool + " >/dev/null 2>&1").c_str()) == 0; }

// before: the host as a memory disk; after: a check disk over it, changed through the check
// disk and check commands; the diffs are made on the real disk with the real diff.
struct TRun {
  std::string Report() {
    const auto text = PreviewReport({journal, before, after, scratch, diff});
    EXPECT_TRUE(Ok(text));
    return text.value_or("");
  }

  TMemoryDisk before;
  TPreviewJournal journal;
  TPreviewDisk overlay{before};
  TChangeSet after{overlay, journal};
  TRecordingCommands runner;
  TPreviewCommands commands{runner, journal};
  TRealDisk scratch;
  TRealCommands diff;
};

class PreviewReportTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!Have("diff")) GTEST_SKIP() << "needs diff";
  }
  ~PreviewReportTest() override { umask(oldMask_); }

  mode_t oldMask_ = umask(022);  // before the check disk takes it up
};

TEST_F(PreviewReportTest, SmallRunReadsExactly) {
  TRun run;
  run.before.Put("/etc/app/old.conf", "one\ntwo\nthree\n");
  run.before.Put("/etc/app/gone.conf", "bye\n");
  run.before.Put("/var/cache/tavi/list.txt", "a\nb\n");

  run.journal.BeginSection("alpha: configure");
  ASSERT_TRUE(Ok(run.after.Write("/etc/app/old.conf", "one\n2\nthree\n")));
  ASSERT_TRUE(Ok(run.after.Write("/etc/app/new.conf", "hello\n")));
  ASSERT_TRUE(Ok(run.after.RemoveAll("/etc/app/gone.conf")));
  ASSERT_TRUE(Ok(run.after.MakeDirs("/srv/tavi", 0755)));
  ASSERT_TRUE(Ok(run.after.Write("/srv/tavi/run.sh", "#!/bin/sh\n", TWriteOptions{0755})));
  ASSERT_TRUE(Ok(run.commands.Action(Systemctl("restart", "tavi"))));
  run.journal.BeginSection("beta: unconfigure");
  ASSERT_TRUE(Ok(run.after.RemoveAll("/var/cache/tavi")));
  run.journal.BeginSection("gamma: configure");
  ASSERT_TRUE(Ok(run.after.Write("/etc/app/old.conf", "one\n2\nthree\n")));
  ASSERT_TRUE(Ok(run.commands.Query(Systemctl("is-active", "tavi"))));

  EXPECT_EQ(run.Report(),
            "== alpha: configure ==\n"
            "would back up /etc/app/old.conf\n"
            "would back up /etc/app/gone.conf\n"
            "--- a/etc/app/old.conf\n"
            "+++ b/etc/app/old.conf\n"
            "@@ -1,3 +1,3 @@\n"
            " one\n"
            "-two\n"
            "+2\n"
            " three\n"
            "--- /dev/null\n"
            "+++ b/etc/app/new.conf\n"
            "@@ -0,0 +1 @@\n"
            "+hello\n"
            "--- a/etc/app/gone.conf\n"
            "+++ /dev/null\n"
            "@@ -1 +0,0 @@\n"
            "-bye\n"
            "would create directory /srv\n"
            "would create directory /srv/tavi\n"
            "--- /dev/null\n"
            "+++ b/srv/tavi/run.sh\n"
            "@@ -0,0 +1 @@\n"
            "+#!/bin/sh\n"
            "/srv/tavi/run.sh would be executable\n"
            "would run: systemctl restart tavi\n"
            "== beta: unconfigure ==\n"
            "would back up /var/cache/tavi\n"
            "--- a/var/cache/tavi/list.txt\n"
            "+++ /dev/null\n"
            "@@ -1,2 +0,0 @@\n"
            "-a\n"
            "-b\n"
            "would remove directory /var/cache/tavi\n"
            "== gamma: configure ==\n"
            "no changes\n");
}

TEST_F(PreviewReportTest, ASecretOfTheRunShowsAsSecretInEveryDiff) {
  TRun run;
  run.before.Put("/etc/app/bot.yml", "token: \"old-123:abc\"\n");
  run.journal.BeginSection("alpha: configure");
  run.after.Conceal("123:xyz");
  run.after.Conceal("old-123:abc", "<earlier secret>");
  ASSERT_TRUE(Ok(run.after.Write("/etc/app/bot.yml", "token: \"123:xyz\"\nagain: 123:xyz\n")));
  const std::string report = run.Report();
  EXPECT_EQ(report.find("123:xyz"), std::string::npos) << report;
  EXPECT_EQ(report.find("old-123"), std::string::npos) << report;
  EXPECT_NE(report.find("-token: \"<earlier secret>\"\n+token: \"<secret>\"\n+again: <secret>\n"), std::string::npos)
      << report;

  // Secrets shown alike: the change still shows, as a line of its own.
  TRun same;
  same.before.Put("/etc/app/bot.yml", "token: 1:a\n");
  same.journal.BeginSection("alpha: configure");
  same.after.Conceal("1:a");
  same.after.Conceal("2:b");
  ASSERT_TRUE(Ok(same.after.Write("/etc/app/bot.yml", "token: 2:b\n")));
  EXPECT_NE(same.Report().find("/etc/app/bot.yml would change (11 -> 11 bytes)"), std::string::npos) << same.Report();
}

// Every file below dir on disk, by its absolute path there.
std::map<std::string, std::string> FilesOf(TDisk& disk, const std::string& dir = "/") {
  std::map<std::string, std::string> files;
  for (const std::string& name : disk.List(dir).value_or(std::vector<std::string>{})) {
    const std::string path = (dir == "/" ? "" : dir) + "/" + name;
    if (disk.Stat(path).value_or(TStat{}).Type == Kind::Directory) {
      files.merge(FilesOf(disk, path));
    } else if (auto data = disk.Read(path)) {
      files[path] = *data;
    }
  }
  return files;
}

// The diffs as printed, report lines around them included, rebuild the after-texts from the
// before-texts; line ends at the end of a file are the usual trap.
TEST_F(PreviewReportTest, PrintedDiffsApplyWithPatch) {
  if (!Have("patch")) GTEST_SKIP() << "needs patch";
  TRun run;
  const std::map<std::string, std::optional<std::string>> changes = {
      {"/etc/no-final-newline", "a\nc"},
      {"/etc/gains-newline", "x\n"},
      {"/etc/loses-newline", "y"},
      {"/etc/last-line-blank", "p\nq\n\n"},
      {"/etc/blank-line-dropped", "k\n"},
      {"/etc/new-without-newline", "new"},
      {"/etc/new/deep/ending-blank", "n\n\n"},
      {"/etc/removed-without-newline", std::nullopt},
      {"/etc/unchanged", "same\n"},
  };
  run.before.Put("/etc/no-final-newline", "a\nb");
  run.before.Put("/etc/gains-newline", "x");
  run.before.Put("/etc/loses-newline", "y\n");
  run.before.Put("/etc/last-line-blank", "p\n\n");
  run.before.Put("/etc/blank-line-dropped", "k\n\n");
  run.before.Put("/etc/removed-without-newline", "old");
  run.before.Put("/etc/unchanged", "same\n");
  run.before.Put("/var/tree/inner/file", "in a tree\nno newline");

  run.journal.BeginSection("files");
  for (const auto& [path, data] : changes) {
    if (data) {
      ASSERT_TRUE(Ok(run.after.MakeDirs(utils::ParentDir(path), 0755)));
      ASSERT_TRUE(Ok(run.after.Write(path, *data)));
    } else {
      ASSERT_TRUE(Ok(run.after.RemoveAll(path)));
    }
  }
  ASSERT_TRUE(Ok(run.commands.Action(Systemctl("daemon-reload"))));
  run.journal.BeginSection("tree");
  ASSERT_TRUE(Ok(run.after.RemoveAll("/var/tree")));
  const std::string report = run.Report();

  const std::string root = run.scratch.MakeTempDir("/tmp/check-report-test").value_or("");
  ASSERT_FALSE(root.empty());
  for (const auto& [path, data] : FilesOf(run.before)) {
    ASSERT_TRUE(Ok(run.scratch.MakeDirs(root + utils::ParentDir(path), 0755)));
    ASSERT_TRUE(Ok(run.scratch.Write(root + path, data)));
  }
  ASSERT_TRUE(Ok(run.scratch.Write(root + "/report", report)));
  ASSERT_EQ(std::system(("cd '" + root + "' && patch -p1 -s -f <report >patch.out 2>&1").c_str()), 0)
      << report;
  ASSERT_TRUE(Ok(run.scratch.RemoveAll(root + "/report")));
  ASSERT_TRUE(Ok(run.scratch.RemoveAll(root + "/patch.out")));

  std::map<std::string, std::string> patched, want;
  for (const auto& [path, data] : FilesOf(run.scratch, root)) patched[path.substr(root.size())] = data;
  for (const auto& [path, data] : changes) {
    if (data) want[path] = *data;
  }
  EXPECT_EQ(patched, want) << report;
}

// Files no diff can show get one line: the sizes, and the edits the writer named.
TEST_F(PreviewReportTest, SummaryLinesForFilesShownWithoutDiff) {
  struct Case {
    const char* name;
    std::optional<std::string> old, now;
    std::vector<std::string> edits;  // one write for each; one plain write when empty
    std::string line;
  };
  const std::string longLine = std::string(5000, 'v') + "\n";
  const Case cases[] = {
      {"NUL byte", std::string("\0\1", 2), std::string("\0\1\2", 3), {"patched the header"},
       "/srv/f would change (2 -> 3 bytes): patched the header"},
      {"not UTF-8", "caf\xe9\n", "caf\xe9s\n", {}, "/srv/f would change (5 -> 6 bytes)"},
      {"5000-character line, edits of two writes", "short\n", longLine, {"set the title", "dropped the banner"},
       "/srv/f would change (6 -> 5001 bytes): set the title, dropped the banner"},
      {"created binary", std::nullopt, std::string("\0\0\0", 3), {}, "/srv/f would be created (3 bytes)"},
      {"removed long line", longLine, std::nullopt, {}, "/srv/f would be removed (5001 bytes)"},
      // diff prints nothing for an empty file against /dev/null.
      {"created empty", std::nullopt, "", {}, "/srv/f would be created (0 bytes)"},
      {"removed empty", "", std::nullopt, {}, "/srv/f would be removed (0 bytes)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TRun run;
    run.before.PutDir("/srv");
    if (c.old) run.before.Put("/srv/f", *c.old);
    run.journal.BeginSection("s");
    if (!c.now) {
      ASSERT_TRUE(Ok(run.after.RemoveAll("/srv/f")));
    } else if (c.edits.empty()) {
      ASSERT_TRUE(Ok(run.after.Write("/srv/f", *c.now)));
    } else {
      for (size_t i = 0; i < c.edits.size(); ++i) {
        const std::string data = i + 1 == c.edits.size() ? *c.now : *c.now + "draft";
        run.after.Explain("/srv/f", c.edits[i]);
        ASSERT_TRUE(Ok(run.after.Write("/srv/f", data)));
      }
    }
    // A file that was there is kept before it is replaced or removed.
    EXPECT_EQ(run.Report(), "== s ==\n" + std::string(c.old ? "would back up /srv/f\n" : "") + c.line + "\n");
  }
}

// A directory name that another user chose reaches root's terminal only as text: in the backup
// note, the diff's labels, the line of a new directory and the line of an action.
TEST_F(PreviewReportTest, ControlCharactersInPathsAreEscaped) {
  TRun run;
  const std::string dir = "/srv/p\x1b]0;owned\a\x1b[2J\u009b";
  const std::string shown = "/srv/p\\x1b]0;owned\\x07\\x1b[2J\\u009b";
  run.before.Put(dir + "/tavi.yaml", "old\n");
  run.journal.BeginSection("s");
  ASSERT_TRUE(Ok(run.after.Write(dir + "/tavi.yaml", "new\n")));
  ASSERT_TRUE(Ok(run.after.MakeDirs(dir + "/sub", 0755)));
  ASSERT_TRUE(Ok(run.commands.Action({{"chown", "-R", "grafana:", dir}})));
  const std::string report = run.Report();
  for (const char* raw : {"\x1b", "\a", "\u009b"}) EXPECT_EQ(report.find(raw), std::string::npos) << report;
  for (const std::string& line : {"would back up " + shown + "/tavi.yaml", "--- \"a" + shown + "/tavi.yaml\"",
                                  "+++ \"b" + shown + "/tavi.yaml\"", "would create directory " + shown + "/sub",
                                  "would run: chown -R grafana: '" + shown + "'"}) {
    EXPECT_NE(report.find(line + "\n"), std::string::npos) << line << "\n" << report;
  }
}

TEST(ShownWithoutDiff, BinaryOrVeryLongLines) {
  const std::pair<std::string, bool> cases[] = {
      {"", false},
      {"plain\ntext\n", false},
      {"caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80\n", false},
      {std::string("a\0b\n", 4), true},
      {"caf\xe9\n", true},
      {"cut \xe2\x82", true},
      {std::string(4000, 'a') + "\n", false},
      {std::string(4001, 'a'), true},
      {"short\n" + std::string(4001, 'a') + "\nshort\n", true},
      {std::string(3000, 'a') + "\n" + std::string(3000, 'b') + "\n", false},
      {"\"title\": \"\u009b2J\"\n", true},  // a C1 control is valid UTF-8, and a terminal's CSI
      {"\"title\": \"\u00a0\"\n", false},
      {"tab\tand\r\n", false},
  };
  for (const auto& [data, summary] : cases) {
    EXPECT_EQ(ShownWithoutDiff(data), summary) << data.substr(0, 40) << " (" << data.size() << " bytes)";
  }
}

}  // namespace
}  // namespace platform
