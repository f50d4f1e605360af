#pragma once
// Copies of what lies at a name, as cp -a makes them: files with their holes, directories with
// everything below, links as links, owner, mode and times kept; and the removal of a tree.
// Both go through names relative to open directories and never follow a link.
#include <sys/stat.h>

#include <cstdint>
#include <string>

#include "platform/disk.h"
#include "platform/error.h"

namespace platform {

// Copies from/name (st: its lstat, or the file a trusted link names) to the new name to/copy;
// pipes, sockets and devices hold no data and are left out. Yes, or TooLarge (a file larger
// than limit) or TooDeep (more than kMaxDepth levels), which leave nothing made; a failure is
// named after shown, the copy's path, and carries the errno (EEXIST only for copy itself). What
// a failed copy made is removed again.
TResult<Copied> CopyTreeAt(int from, const std::string& name, const struct stat& st, int to, const std::string& copy,
                           uint64_t limit, const std::string& shown);

// Whether the directory dir/name holds anything; when that is unknown, it is taken to.
bool HoldsEntries(int dir, const std::string& name);

// dir/name with everything below it, however deep, with a bounded number of descriptors; a
// failure is named after shown, the path removed.
TResult<> RemoveAt(int dir, const std::string& name, const struct stat& st, const std::string& shown);

}  // namespace platform
