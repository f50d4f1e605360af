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
  std::pair<std::string, Error> WriteBeside(const std::string& target, std::string_view data) override;
  Error Replace(const std::string& beside, const std::string& target) override;
  std::pair<Copied, Error> Copy(const std::string& from, const std::string& to, bool follow,
                                uint64_t limit) override;
  Error MakePrivateDir(const std::string& dir) override;
};

}  // namespace platform
