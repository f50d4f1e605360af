#pragma once
// The secrets the options name by file (a mail server's password, a bot token, a store's
// password): read only from a file of root's alone, in a directory only root can change.
#include <optional>
#include <string>

#include "platform/disk.h"
#include "platform/error.h"

namespace prometheus {

// Why a secret file may not be used as it is (not a file, not root's, readable or writable by
// group or others), or nothing.
std::optional<std::string> SecretFileFault(const platform::TStat& st);

// The secret in the file option names: its first line, without the line end. A file that is
// not root's alone, lies in a directory others can change (they could swap it for a link
// between the look and the read), is too large, empty or of more than one line is exit 2,
// naming option, the file and why.
platform::TResult<std::string> ReadSecret(platform::TDisk& disk, const std::string& option, const std::string& path);

}  // namespace prometheus
