#pragma once
// A whole file system in memory, for tests: set up with Put, inspected with Get, made to fail
// with Fail.
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/disk.h"

namespace platform {

class TMemoryDisk : public TDisk {
 public:
  TMemoryDisk();  // holds "/" and "/tmp"

  // A file with its missing parents.
  void Put(const std::string& path, std::string_view data, mode_t mode = 0644);
  void PutDir(const std::string& path, mode_t mode = 0755);
  // Something that is neither file nor directory, such as a device.
  void PutOther(const std::string& path);
  // The content of the file at path, or nothing when no file is there.
  std::optional<std::string> Get(const std::string& path) const;
  Kind TypeOf(const std::string& path) const;
  mode_t ModeOf(const std::string& path) const;
  // Every path held, in byte order ("/" included).
  std::vector<std::string> Paths() const;
  // From now on, operation op ("stat", "read", "list", "mkdir", "write", "remove", "temp") on
  // path fails with errno err.
  void Fail(const std::string& op, const std::string& path, int err = EACCES);
  // The paths written, made or removed so far, in order.
  const std::vector<std::string>& Changes() const { return changes_; }

  // What was kept before a change, as the real disk keeps it below kBackupRoot: the path and,
  // for a file, its content then; in the order the backups were made.
  struct TBackup {
    std::string Path;
    std::optional<std::string> Data;
  };
  const std::vector<TBackup>& Backups() const { return backups_; }

  std::pair<TStat, Error> Stat(const std::string& path) override;
  std::pair<std::unique_ptr<TFileReader>, Error> Open(const std::string& path) override;
  Error Read(const std::string& path, std::string& out) override;
  std::pair<std::vector<std::string>, Error> List(const std::string& dir) override;
  Error MakeDirs(const std::string& dir, mode_t mode) override;
  Error Write(const std::string& path, std::string_view data, const TWriteOptions& options = {}) override;
  Error RemoveAll(const std::string& path, const TWriteOptions& options = {}) override;
  std::pair<std::string, Error> MakeTempFile(const std::string& prefix) override;
  std::pair<std::string, Error> MakeTempDir(const std::string& prefix) override;
  void RemoveTemporaries() override;
  std::pair<std::string, Error> WriteBeside(const std::string& target, std::string_view data) override;
  Error Replace(const std::string& beside, const std::string& target) override;
  uint64_t ChangeCount() const override { return changeCount_; }

  mode_t Umask = 022;

 private:
  struct TNode {
    Kind Type = Kind::File;
    std::string Data;
    mode_t Mode = 0644;
  };
  const TNode* Find(const std::string& path) const;
  Error Failure(const std::string& op, const std::string& path) const;
  bool ParentIsDirectory(const std::string& path) const;
  // Records a change of clean path; a change below a temporary is no change of the host.
  void Changed(const std::string& clean);
  // Keeps what is at clean before it is replaced or removed, as the real disk would.
  void BackUp(const std::string& clean);

  std::map<std::string, TNode> nodes_;
  std::map<std::pair<std::string, std::string>, int> failures_;
  std::vector<std::string> temporaries_;
  uint64_t changeCount_ = 0;
  std::vector<std::string> changes_;
  std::vector<TBackup> backups_;
  std::set<std::string> settled_;  // made by the run or kept already
  int serial_ = 0;
};

}  // namespace platform
