#pragma once
// Copies of what lies at a name, as cp -a makes them: files with their holes, directories with
// everything below, links as links, owner, mode and times kept; and the removal of a tree.
// Both go through names relative to open directories and never follow a link.
#include <sys/stat.h>

#include <cstdint>
#include <string>

namespace platform {

// What CopyTreeAt answers besides 0 and an errno.
inline constexpr int kCopyTooLarge = -1;  // a file larger than the limit
inline constexpr int kCopyTooDeep = -2;   // more than kMaxDepth levels

// Copies from/name (st: its lstat, or the file a trusted link names) to the new name to/copy;
// pipes, sockets and devices hold no data and are left out. 0, an errno (EEXIST only for copy
// itself), kCopyTooLarge or kCopyTooDeep; what a failed copy made is removed again.
int CopyTreeAt(int from, const std::string& name, const struct stat& st, int to, const std::string& copy,
               uint64_t limit);

// Whether the directory dir/name holds anything; when that is unknown, it is taken to.
bool HoldsEntries(int dir, const std::string& name);

// dir/name with everything below it, however deep, with a bounded number of descriptors; 0 or
// the errno.
int RemoveAt(int dir, const std::string& name, const struct stat& st);

}  // namespace platform
