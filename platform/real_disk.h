#pragma once
// The host's own file system, as mechanism: every path goes through the safe walk
// (platform/safe_walk.h), so links are followed only where root alone could have made them
// (prometheus.yml -> /srv/...); in a directory that anyone else can write to (grafana owns
// /var/lib/grafana) a link at the last component is replaced or removed itself, and what it
// names stays untouched. Writes are atomic replacements (platform/atomic_file.h), copies and
// removals of trees go through platform/tree_copy.h.
#include <sys/stat.h>
#include <sys/types.h>

#include <string>
#include <vector>

#include "platform/disk.h"

namespace platform {

class TRealDisk : public TDisk {
 public:
  TResult<TStat> Stat(const std::string& path) override;
  TResult<std::unique_ptr<TFileReader>> Open(const std::string& path) override;
  TResult<std::string> Read(const std::string& path) override;
  TResult<std::vector<std::string>> List(const std::string& dir) override;
  TResult<> MakeDirs(const std::string& dir, mode_t mode) override;
  TResult<> Write(const std::string& path, std::string_view data, const TWriteOptions& options = {}) override;
  TResult<> RemoveAll(const std::string& path, const TWriteOptions& options = {}) override;
  TResult<std::unique_ptr<TMappedFile>> Map(const std::string& path) override;
  TResult<> WriteGathered(const std::string& path, const std::vector<std::string_view>& pieces,
                          const TWriteOptions& options = {}) override;
  TResult<std::string> MakeTempFile(const std::string& prefix) override;
  TResult<std::string> MakeTempDir(const std::string& prefix) override;
  TResult<std::string> WriteBeside(const std::string& target, std::string_view data,
                                   const TWriteOptions& options = {}, const std::string& staging = "") override;
  TResult<> Replace(const std::string& beside, const std::string& target) override;
  TResult<Copied> Copy(const std::string& from, const std::string& to, bool follow, uint64_t limit) override;
  TResult<> MakePrivateDir(const std::string& dir) override;
};

}  // namespace platform
