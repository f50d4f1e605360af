#pragma once
// Everything a run changes, over one disk: the one place that knows the rules of a run's
// changes. A file is written only when its content differs; what a change replaces or removes
// is kept first, once per path and run, below the backup root; what counts as a change (not a
// temporary of the run, nothing below the backup root); the previous content of each path the
// run changed, for a section to put back; the run's temporaries; and, under -diff, the lines
// the report shows for all that. The disk below is only mechanism.
#include <cstdint>
#include <ctime>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/disk.h"
#include "platform/preview/journal.h"

namespace platform {

class TPreviewDisk;

// Where a run keeps what it replaces or removes: the absolute path below it, a "." and the UTC
// time (20240131T235959Z), and ".1", ".2" for more in the same second. Root-only (0700); the
// newest kBackupsKept of each path stay. What lies below it is never kept again.
inline constexpr char kBackupRoot[] = "/var/backups/tavi-monitoring";
inline constexpr size_t kBackupsKept = 5;

// The largest file kept of a directory that others can write to: a few MiB above the largest
// file the tool writes in such a place (the dashboard), so that a file blown up there (a sparse
// gigabyte) costs a warning instead of the backup disk.
inline constexpr uint64_t kUntrustedBackupLimit = 16u << 20;

// Whether a change set keeps what the run replaces or removes: the tool's own runs do; scratch
// disks and tests that look elsewhere do not.
enum class Backups { None, Kept };

class TChangeSet : public TDisk {
 public:
  // Changes base for real; what the run replaces or removes is kept below backupRoot when
  // backups is Kept.
  explicit TChangeSet(TDisk& base, Backups backups = Backups::None, std::string backupRoot = kBackupRoot);
  // Under -diff: the preview disk keeps the changes in memory and asks this change set which
  // paths are the run's temporaries (those it leaves to the disk below it); nothing is kept
  // below backupRoot, the journal says what would be.
  TChangeSet(TPreviewDisk& base, TPreviewJournal& journal, std::string backupRoot = kBackupRoot);
  ~TChangeSet() override;
  TChangeSet(const TChangeSet&) = delete;
  TChangeSet& operator=(const TChangeSet&) = delete;

  TDisk& Base() { return base_; }
  const std::string& BackupRoot() const { return backupRoot_; }

  TResult<TStat> Stat(const std::string& path) override { return base_.Stat(path); }
  TResult<std::unique_ptr<TFileReader>> Open(const std::string& path) override { return base_.Open(path); }
  TResult<std::string> Read(const std::string& path) override { return base_.Read(path); }
  TResult<std::unique_ptr<TMappedFile>> Map(const std::string& path) override { return base_.Map(path); }
  TResult<std::vector<std::string>> List(const std::string& dir) override { return base_.List(dir); }

  TResult<> MakeDirs(const std::string& dir, mode_t mode) override;
  // Nothing is written when the file holds data already.
  TResult<> Write(const std::string& path, std::string_view data, const TWriteOptions& options = {}) override;
  TResult<> WriteGathered(const std::string& path, const std::vector<std::string_view>& pieces,
                          const TWriteOptions& options = {}) override;
  TResult<> RemoveAll(const std::string& path, const TWriteOptions& options = {}) override;
  // Temporaries of the run, removed by RemoveTemporaries at the end of every run.
  TResult<std::string> MakeTempFile(const std::string& prefix) override;
  TResult<std::string> MakeTempDir(const std::string& prefix) override;
  // A file beside target goes at the end of the run unless Replace put it in target's place.
  TResult<std::string> WriteBeside(const std::string& target, std::string_view data,
                                   const TWriteOptions& options = {}, const std::string& staging = "") override;
  TResult<> Replace(const std::string& beside, const std::string& target) override;
  TResult<Copied> Copy(const std::string& from, const std::string& to, bool follow, uint64_t limit) override {
    return base_.Copy(from, to, follow, limit);
  }
  TResult<> MakePrivateDir(const std::string& dir) override { return base_.MakePrivateDir(dir); }
  // Removes every temporary still there, the last made first; one that cannot be removed is left.
  void RemoveTemporaries();
  // Whether path is one of the run's temporaries, or lies below one.
  bool IsTemporary(const std::string& path) const;

  // Under -diff: the next change of path shows as this line, once, in place of its content (a
  // cached download, a kept original: copies, not configuration). Nothing otherwise.
  void ShowAs(const std::string& path, std::string line);
  // Under -diff: what the next change of path did, in words, for a file shown without a diff.
  void Explain(const std::string& path, std::string edits);
  // Under -diff: a secret that files of the run hold, shown in the report as shown ("<secret>";
  // the one a file held before as another word, so that a changed secret shows as a change).
  void Conceal(const std::string& secret, const std::string& shown = "<secret>");

  // A point in the run's changes, to ask about or go back to.
  struct TMark {
    size_t At = 0;
  };
  TMark Mark() const { return {changes_.size()}; }
  bool ChangedSince(TMark mark) const { return changes_.size() > mark.At; }
  // How many changes the run made since mark: files written, directories made, paths removed.
  uint64_t ChangesSince(TMark mark) const { return changes_.size() - mark.At; }
  // Puts path back as it was at mark, when the run changed it since (a file written over or
  // removed is given its old content, mode and owner; a file or directory made is removed).
  // Nothing changed: nothing to do.
  TResult<> RestoreTo(TMark mark, const std::string& path);
  // Puts every path the run changed since mark back, the last changed first; the first failure,
  // after trying all.
  TResult<> RollBackTo(TMark mark);
  // The paths the run made since mark (nothing was there at mark), in the order made.
  std::vector<std::string> MadeSince(TMark mark) const;

  // The time of the backups' names; tests set it.
  std::function<std::time_t()> Clock = [] { return std::time(nullptr); };
  // The largest file kept of a directory that others can write to.
  uint64_t UntrustedLimit = kUntrustedBackupLimit;

 private:
  // A path as it was before a change: a file's content, or nothing there. Other kinds (a
  // directory removed) cannot be put back.
  struct TBefore {
    Kind Type = Kind::Absent;
    std::string Data;
    TFileAccess Access = {};  // of a file
  };
  struct TChange {
    std::string Path;
    TBefore Before;
  };

  bool IsBackup(const std::string& clean) const;
  // Whether what is at clean still needs keeping before this run changes it.
  bool NeedsBackup(const std::string& clean) const;
  // Keeps what is at clean (of type type) before it is replaced or removed; follow: a link at
  // clean is followed where the disk trusts it, as the change does.
  TResult<> BackUp(const std::string& clean, Kind type, uint64_t size, bool follow);
  // The largest file kept of clean: no limit, unless others can write to its directory.
  uint64_t BackupLimit(const std::string& clean);
  // The name of a new backup of clean, below the backup root made for it.
  TResult<std::string> BackupName(const std::string& clean);
  // Removes the oldest backups of name in dir but the newest kBackupsKept.
  void Prune(const std::string& dir, const std::string& name);
  // Notes that clean is not kept, and why, in a warning.
  TResult<> NotKept(const std::string& clean, const std::string& why);
  // Records a change of clean, and the line of the -diff report for it.
  void Changed(const std::string& clean, TBefore before, const std::pair<std::string, std::string>& pending,
               bool listed = true);
  // The report's line and the edits noted for the next change of clean, taken.
  std::pair<std::string, std::string> Pending(const std::string& clean);

  TDisk& base_;
  TPreviewDisk* preview_ = nullptr;  // base_ under -diff
  TPreviewJournal* journal_ = nullptr;
  bool keep_ = false;
  std::string backupRoot_;
  std::vector<std::string> temporaries_;
  std::vector<TChange> changes_;
  std::set<std::string> settled_;  // paths this run made or already kept
  std::map<std::string, std::string> showAs_, edits_;
};

}  // namespace platform
