#pragma once
// The disk in -diff mode: reads see the host as the run would have changed it, while every
// change is kept in memory. Only temporaries are really written (tar, jq and nmap work there).
#include <map>
#include <string>
#include <vector>

#include "platform/disk.h"

namespace platform {

class TPreviewDisk : public TDisk {
 public:
  explicit TPreviewDisk(TDisk& base);

  std::pair<TStat, Error> Stat(const std::string& path) override;
  std::pair<std::unique_ptr<TFileReader>, Error> Open(const std::string& path) override;
  Error Read(const std::string& path, std::string& out) override;
  std::pair<std::unique_ptr<TMappedFile>, Error> Map(const std::string& path) override;
  std::pair<std::vector<std::string>, Error> List(const std::string& dir) override;
  Error MakeDirs(const std::string& dir, mode_t mode) override;
  Error Write(const std::string& path, std::string_view data, const TWriteOptions& options = {}) override;
  Error RemoveAll(const std::string& path, const TWriteOptions& options = {}) override;
  std::pair<std::string, Error> MakeTempFile(const std::string& prefix) override;
  std::pair<std::string, Error> MakeTempDir(const std::string& prefix) override;
  std::pair<std::string, Error> WriteBeside(const std::string& target, std::string_view data) override;
  Error Replace(const std::string& beside, const std::string& target) override;
  // Nothing is copied in memory: the change set only notes what it would keep.
  std::pair<Copied, Error> Copy(const std::string& from, const std::string& to, bool follow,
                                uint64_t limit) override;
  Error MakePrivateDir(const std::string& dir) override;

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
  // Whether clean is, or lies below, a temporary, which the base holds.
  bool IsTemporary(const std::string& clean) const;

  TDisk& base_;
  std::map<std::string, TNode> kept_;
  std::vector<std::string> temporaries_;
  mode_t umask_;
};

}  // namespace platform
