#pragma once
// Putting a new Prometheus configuration in place: checked by promtool beside the old one
// first, then renamed over it; and taken back when the server does not come up on it.
#include <optional>
#include <string>

#include "platform/platform.h"
#include "src/error_check.h"

namespace prometheus {

// The configuration file as it was before this run: its text, or nothing where there was none.
using TPrevious = std::optional<std::string>;

// Writes next as the configuration unless it holds next already (changed says which). The new
// text is checked with promtool where it is installed; a refused text leaves the file as it
// was (exit 21 with promtool's own lines).
TStatus ApplyConfig(platform::TPlatform& host, const TPrevious& previous, const std::string& next, bool& changed);

// Puts the previous configuration back byte for byte (owner and mode too), or removes the
// file where there was none.
utils::Error RestoreConfig(platform::TPlatform& host, const TPrevious& previous);

// The time of Prometheus's last successful configuration load, from its own metrics on
// loopback; nothing when they cannot be read.
std::optional<double> LastReload(platform::TCommands& commands);

// After a reload: the server must have taken the new configuration (a newer load time, and
// the last load successful) within the unit timing's limit.
utils::Error ConfirmReload(platform::TPlatform& host, double before);

}  // namespace prometheus
