#pragma once
// A whole file system in memory, for tests: set up with Put, inspected with Get, made to fail
// with Fail.
#include <map>
#include <optional>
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
  // The content of the file at path, or nothing when no file is there.
  std::optional<std::string> Get(const std::string& path) const;
  Kind TypeOf(const std::string& path) const;
  mode_t ModeOf(const std::string& path) const;
  std::pair<uid_t, gid_t> OwnerOf(const std::string& path) const;
  // Gives the file or directory at path a mode and an owner, as chmod and chown do.
  void Chown(const std::string& path, mode_t mode, uid_t owner, gid_t group);
  // Every path held, in byte order ("/" included).
  std::vector<std::string> Paths() const;
  // From now on, operation op ("stat", "read", "list", "mkdir", "write", "remove", "temp") on
  // path fails with errno err.
  void Fail(const std::string& op, const std::string& path, int err = EACCES);
  // The paths written, made or removed so far, in order.
  const std::vector<std::string>& Changes() const { return changes_; }

  TResult<TStat> Stat(const std::string& path) override;
  TResult<std::unique_ptr<TFileReader>> Open(const std::string& path) override;
  TResult<std::string> Read(const std::string& path) override;
  TResult<std::vector<std::string>> List(const std::string& dir) override;
  TResult<> MakeDirs(const std::string& dir, mode_t mode) override;
  TResult<> Write(const std::string& path, std::string_view data, const TWriteOptions& options = {}) override;
  TResult<> RemoveAll(const std::string& path, const TWriteOptions& options = {}) override;
  TResult<std::string> MakeTempFile(const std::string& prefix) override;
  TResult<std::string> MakeTempDir(const std::string& prefix) override;
  TResult<std::string> WriteBeside(const std::string& target, std::string_view data,
                                   const TWriteOptions& options = {}, const std::string& staging = "") override;
  TResult<> Replace(const std::string& beside, const std::string& target) override;
  TResult<Copied> Copy(const std::string& from, const std::string& to, bool follow, uint64_t limit) override;
  TResult<> MakePrivateDir(const std::string& dir) override;

  mode_t Umask = 022;
  // The modification time of a file written from now on; each write moves it on by a second.
  int64_t Clock = 1700000000;

 private:
  struct TNode {
    Kind Type = Kind::File;
    std::string Data;
    mode_t Mode = 0644;
    int64_t Mtime = 0;
    uid_t Owner = 0;
    gid_t Group = 0;
  };
  const TNode* Find(const std::string& path) const;
  // The failure Fail set up for op on path; success where there is none.
  TResult<> Injected(const std::string& op, const std::string& path) const;
  bool ParentIsDirectory(const std::string& path) const;
  void Changed(const std::string& clean) { changes_.push_back(clean); }

  std::map<std::string, TNode> nodes_;
  std::map<std::pair<std::string, std::string>, int> failures_;
  std::vector<std::string> changes_;
  int serial_ = 0;
};

}  // namespace platform
