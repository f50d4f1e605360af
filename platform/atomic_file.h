#pragma once
// Atomic replacement: new content goes into a fresh file beside the target, which is renamed
// over it, so that the target holds either its old or its complete new content, never a part.
#include <sys/stat.h>

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/error.h"

namespace platform {

// A name made from prefix that did not exist, created by make (which returns -1 and sets
// errno on failure); EEXIST means another name is tried.
// A failure (kind: what the name was for) names the pattern.
TResult<std::string> MakeUnique(ErrorKind kind, const std::string& prefix,
                                const std::function<int(const std::string&)>& make);

// The pieces one after the other into fd, with as few calls as the system allows.
TResult<> WriteAllGathered(int fd, const std::vector<std::string_view>& pieces, const std::string& path);

// The whole file open as fd.
TResult<std::string> ReadFd(int fd, const std::string& path);

// A fresh hidden file in dir beside name, holding data, with the owner and mode of the file it
// will replace (st, when replacing) or newMode: its name in dir. Made exclusively and never
// through a link, whatever the directory; hidden and with a suffix no consumer globs for, so a
// leftover after a crash stays inert. With keepName the hidden name ends in name instead
// (".3f9a0c1d2e4b.targets.yml"), for a tool that takes a file only by its extension.
TResult<std::string> FreshBeside(int dir, const std::string& name, const std::string& path,
                                 const std::vector<std::string_view>& data, bool replacing, const struct stat& st,
                                 mode_t newMode, bool keepName = false);

// Makes a rename in dir durable; the new content is in place either way.
void SyncDir(int dir);

}  // namespace platform
