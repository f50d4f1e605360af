#pragma once
// Debian's /etc/default/prometheus-alertmanager as text: the ARGS line the unit starts the
// server with.
#include <optional>
#include <string>

namespace prometheus {

// Where ARGS (the last assignment, as the shell reads it) says nothing about clustering: the
// text with gossip turned off (--cluster.listen-address= added to ARGS, or an ARGS line
// added). Nothing where clustering is configured already, or where ARGS is written in a form
// that cannot be extended safely (expansions, escapes); err tells that case.
std::optional<std::string> WithoutGossip(const std::string& defaults, std::string& err);

}  // namespace prometheus
