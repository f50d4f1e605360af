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

// Files the configuration names that are not in place yet: promtool checks the configuration
// as if it named Beside where it names Path.
struct TCheckAs {
  std::string Path;
  std::string Beside;
};

// Writes next as the configuration unless it holds next already; returns whether it changed.
// The new text is checked with promtool where it is installed; a refused text leaves the file as
// it was (exit 21 with promtool's own lines). force checks also an unchanged text (a rule file it
// names changes).
TResult<bool> ApplyConfig(platform::TPlatform& host, const TPrevious& previous, const std::string& next,
                          const std::optional<TCheckAs>& checkAs = std::nullopt, bool force = false);

// What Prometheus's own metrics on loopback say of its configuration loads.
struct TLoads {
  double LastSuccess = 0;  // when a configuration was last loaded
  bool LastSucceeded = true;  // whether the last attempt loaded it
};
// Nothing when the metrics cannot be read.
std::optional<TLoads> ReadLoads(platform::TCommands& commands);

// After a reload: the server must have taken the new configuration (a newer load time) within
// the unit timing's limit. A failed last attempt ends the wait early, unless the server had
// already failed one before the reload (its metrics would say so before it got to this one).
utils::Error ConfirmReload(platform::TPlatform& host, const TLoads& before);

}  // namespace prometheus
