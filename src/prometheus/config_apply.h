#pragma once
// Putting a new Prometheus configuration in place: staged beside the old one and checked by
// promtool first, then renamed over it; and confirmed by the server's own metrics after a reload.
#include <optional>
#include <string>

#include "platform/error.h"
#include "platform/http.h"
#include "platform/platform.h"
#include "src/staged_files.h"

namespace prometheus {

// The configuration file as it was before this run: its text, or nothing where there was none.
using TPrevious = std::optional<std::string>;

// Puts next in place as the configuration unless it holds next already; whether it changed.
// The new text is staged in files and checked with promtool where it is installed, as if it
// named the files staged there already where it names their targets; a refused text leaves the
// file as it was (exit 21 with promtool's own lines). force checks also an unchanged text (a
// rule file it names changes).
platform::TResult<bool> ApplyConfig(TStagedFiles& files, const TPrevious& previous, const std::string& next,
                                    bool force = false);

// What Prometheus's own metrics on loopback say of its configuration loads.
struct TLoads {
  double LastSuccess = 0;  // when a configuration was last loaded
  bool LastSucceeded = true;  // whether the last attempt loaded it
};
// Nothing when the metrics cannot be read.
std::optional<TLoads> ReadLoads(platform::TPlatform& host);

// After a reload: the server must have taken the new configuration (a newer load time) within
// the unit timing's limit. A failed last attempt ends the wait early, unless the server had
// already failed one before the reload (its metrics would say so before it got to this one).
platform::TResult<> ConfirmReload(platform::TPlatform& host, const TLoads& before);

}  // namespace prometheus
