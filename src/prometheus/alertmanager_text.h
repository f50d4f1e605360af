#pragma once
// Debian's /etc/default/prometheus-alertmanager as text: the ARGS line the unit starts the
// server with.
#include <optional>
#include <string>

#include "platform/error.h"

namespace prometheus {

// Where ARGS (the last assignment, as the shell reads it) says nothing about clustering: the
// text with gossip turned off (--cluster.listen-address= added to ARGS, or an ARGS line
// added). Nothing where clustering is configured already. It fails, saying why, where ARGS is
// written in a form that cannot be extended safely (expansions, escapes).
platform::TResult<std::optional<std::string>> WithoutGossip(const std::string& defaults);

}  // namespace prometheus
