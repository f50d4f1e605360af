#pragma once
// An environment file's ARGS line as text (Debian's /etc/default/prometheus-alertmanager), edited
// only where systemd and the shell (the package's init script sources the file) read it alike,
// and each edit read back by systemd's rules before it is used.
#include <optional>
#include <string>
#include <vector>

#include "platform/error.h"

namespace prometheus {

// defaults with words added at the end of ARGS (its last assignment), or an ARGS line added
// where there is none; mark, where given, is put as a line of its own above it. Fails, saying
// why, where ARGS is written in a form that cannot be extended safely (expansions, escapes,
// several words unquoted), or where systemd would read the new text otherwise than as the old
// one with these words at the end of ARGS.
platform::TResult<std::string> WithArgs(const std::string& defaults, const std::vector<std::string>& words,
                                        const std::string& mark = "");

// defaults without mark's line and without the last word of ARGS that is word; nothing where
// no line is mark. Fails like WithArgs.
platform::TResult<std::optional<std::string>> WithoutMarkedArg(const std::string& defaults, const std::string& word,
                                                               const std::string& mark);

}  // namespace prometheus
