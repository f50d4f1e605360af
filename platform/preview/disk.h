#pragma once
// The disk in -diff mode: reads see the host as the run would have changed it, while every
// change is kept in memory. Only the run's temporaries are really written (tar, jq and nmap
// work there): which paths those are, the change set over this disk says.
#include <functional>
#include <map>
#include <string>

#include "platform/disk.h"

namespace platform {

class TPreviewDisk : public TDisk {
 public:
  explicit TPreviewDisk(TDisk& base);

  // From now on isTemporary tells which paths are temporaries, or lie below one: those are left
  // to the base. Without it nothing is.
  void AskTemporaries(std::function<bool(const std::string& path)> isTemporary);

  TResult<TStat> Stat(const std::string& path) override;
  TResult<std::unique_ptr<TFileReader>> Open(const std::string& path) override;
  TResult<std::string> Read(const std::string& path) override;
  TResult<std::unique_ptr<TMappedFile>> Map(const std::string& path) override;
  TResult<std::vector<std::string>> List(const std::string& dir) override;
  TResult<> MakeDirs(const std::string& dir, mode_t mode) override;
  TResult<> Write(const std::string& path, std::string_view data, const TWriteOptions& options = {}) override;
  TResult<> RemoveAll(const std::string& path, const TWriteOptions& options = {}) override;
  TResult<std::string> MakeTempFile(const std::string& prefix) override { return base_.MakeTempFile(prefix); }
  TResult<std::string> MakeTempDir(const std::string& prefix) override { return base_.MakeTempDir(prefix); }
  // Under -diff a staging directory the run would make exists only here: the file is then made
  // beside target, as the base has it.
  TResult<std::string> WriteBeside(const std::string& target, std::string_view data,
                                   const TWriteOptions& options = {}, const std::string& staging = "") override;
  TResult<> Replace(const std::string& beside, const std::string& target) override;
  // Nothing is copied in memory: the change set only notes what it would keep.
  TResult<Copied> Copy(const std::string& from, const std::string& to, bool follow, uint64_t limit) override;
  TResult<> MakePrivateDir(const std::string& dir) override;

 private:
  // A file written or a directory made by the run, or (Kind::Absent) a path it removed.
  struct TNode {
    Kind Type = Kind::Absent;
    std::string Data;
    mode_t Mode = 0;
  };
  enum class Says { Base, Absent, Node };
  // What the kept changes say of path: ask the base, nothing there, or the kept node.
  std::pair<Says, const TNode*> Look(const std::string& clean) const;
  bool IsTemporary(const std::string& clean) const { return isTemporary_ && isTemporary_(clean); }

  TDisk& base_;
  std::map<std::string, TNode> kept_;
  std::function<bool(const std::string&)> isTemporary_;
  mode_t umask_;
};

}  // namespace platform
