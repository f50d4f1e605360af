#pragma once
// Atomic replacement: new content goes into a fresh file beside the target, which is renamed
// over it, so that the target holds either its old or its complete new content, never a part.
#include <sys/stat.h>

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "utils/error.h"

namespace platform {

// A name made from prefix that did not exist, created by make (which returns -1 and sets
// errno on failure); EEXIST means another name is tried.
std::pair<std::string, utils::Error> MakeUnique(const std::string& prefix,
                                                const std::function<int(const std::string&)>& make);

// The pieces one after the other into fd, with as few calls as the system allows.
utils::Error WriteAllGathered(int fd, const std::vector<std::string_view>& pieces, const std::string& path);

// The whole file open as fd into buffer, whose memory is reused.
utils::Error ReadFd(int fd, const std::string& path, std::string& buffer);

// A fresh hidden file in dir beside name, holding data, with the owner and mode of the file it
// will replace (st, when replacing) or newMode: its name in dir. Made exclusively and never
// through a link, whatever the directory; hidden and with a suffix no consumer globs for, so a
// leftover after a crash stays inert.
std::pair<std::string, utils::Error> FreshBeside(int dir, const std::string& name, const std::string& path,
                                                 const std::vector<std::string_view>& data, bool replacing,
                                                 const struct stat& st, mode_t newMode);

// Makes a rename in dir durable; the new content is in place either way.
void SyncDir(int dir);

}  // namespace platform
