#pragma once
// The host's own file system.
#include <string>
#include <vector>

#include "platform/disk.h"

namespace platform {

class TRealDisk : public TDisk {
 public:
  ~TRealDisk() override;
  std::pair<TStat, Error> Stat(const std::string& path) override;
  std::pair<std::unique_ptr<TFileReader>, Error> Open(const std::string& path) override;
  Error Read(const std::string& path, std::string& out) override;
  std::pair<std::vector<std::string>, Error> List(const std::string& dir) override;
  Error MakeDirs(const std::string& dir, mode_t mode) override;
  Error Write(const std::string& path, std::string_view data, const TWriteOptions& options = {}) override;
  Error RemoveAll(const std::string& path) override;
  std::pair<std::string, Error> MakeTempFile(const std::string& prefix) override;
  std::pair<std::string, Error> MakeTempDir(const std::string& prefix) override;
  void RemoveTemporaries() override;
  std::pair<std::string, Error> WriteBeside(const std::string& target, std::string_view data) override;
  Error Replace(const std::string& beside, const std::string& target) override;
  uint64_t ChangeCount() const override { return changeCount_; }

 private:
  bool IsTemporary(const std::string& path) const;

  std::vector<std::string> temporaries_;
  uint64_t changeCount_ = 0;
};

}  // namespace platform
