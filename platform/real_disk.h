#pragma once
// The host's own file system.
//
// Paths are walked one directory at a time from "/", each opened without following a link and
// the next name looked up relative to it. A name is trusted only in a directory that root owns
// and no one else can write to: there links are followed, as the administrator made them
// (prometheus.yml -> /srv/...). In a directory that anyone else can write to (grafana owns
// /var/lib/grafana), a link is never followed: one on the way to a path makes the change fail,
// one at the last component is replaced or removed itself, and what it names stays untouched.
#include <sys/stat.h>
#include <sys/types.h>

#include <ctime>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "platform/disk.h"

namespace platform {

class TRealDisk : public TDisk {
 public:
  // backupRoot: where what the run replaces or removes is kept (kBackupRoot); empty keeps
  // nothing, for scratch disks and tests that must not touch the host's backups.
  explicit TRealDisk(std::string backupRoot = "");
  ~TRealDisk() override;
  std::pair<TStat, Error> Stat(const std::string& path) override;
  std::pair<std::unique_ptr<TFileReader>, Error> Open(const std::string& path) override;
  Error Read(const std::string& path, std::string& out) override;
  std::pair<std::vector<std::string>, Error> List(const std::string& dir) override;
  Error MakeDirs(const std::string& dir, mode_t mode) override;
  Error Write(const std::string& path, std::string_view data, const TWriteOptions& options = {}) override;
  Error RemoveAll(const std::string& path, const TWriteOptions& options = {}) override;
  std::pair<std::unique_ptr<TMappedFile>, Error> Map(const std::string& path) override;
  Error WriteGathered(const std::string& path, const std::vector<std::string_view>& pieces,
                      const TWriteOptions& options = {}) override;
  std::pair<std::string, Error> MakeTempFile(const std::string& prefix) override;
  std::pair<std::string, Error> MakeTempDir(const std::string& prefix) override;
  void RemoveTemporaries() override;
  std::pair<std::string, Error> WriteBeside(const std::string& target, std::string_view data) override;
  Error Replace(const std::string& beside, const std::string& target) override;
  uint64_t ChangeCount() const override { return changeCount_; }

  // The time of the backups' names; tests set it.
  std::function<std::time_t()> Clock = [] { return std::time(nullptr); };

 private:
  // Whether clean path is, or lies below, a temporary of the run.
  bool IsTemporary(const std::string& clean) const;
  bool Counts(const std::string& clean) const;
  // Whether what is at path needs a backup before this run changes it: not a temporary, not
  // made by this run, not kept already by this run.
  bool NeedsBackup(const std::string& clean) const;
  // Keeps what is at dir/name (st from lstat) below the backup root as clean path + "." + UTC
  // time, and drops the oldest beyond the newest kBackupsKept; source, when open, is the file.
  Error BackUp(int dir, const std::string& name, const struct stat& st, const std::string& clean, int source = -1);

  std::string backupRoot_;
  std::vector<std::string> temporaries_;
  uint64_t changeCount_ = 0;
  std::set<std::string> settled_;  // paths this run made or already kept
};

}  // namespace platform
