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

// Stages next as the configuration in files unless it holds next already, and has promtool
// check it where it is installed, as if it named the files staged there already where it names
// their targets; whether it changes. Nothing is put in place: a refused text leaves the file as
// it was (exit 21 with promtool's own lines). force checks also an unchanged text (a rule file
// it names changes).
platform::TResult<bool> StageConfig(TStagedFiles& files, const TPrevious& previous, const std::string& next,
                                    bool force = false);

// What Prometheus's own metrics say of its configuration loads.
struct TLoads {
  double LastSuccess = 0;  // when a configuration was last loaded
  bool LastSucceeded = true;  // whether the last attempt loaded it
};
// Nothing when the metrics cannot be read. base: the server's URL (prometheus::PrometheusUrl).
std::optional<TLoads> ReadLoads(platform::TPlatform& host, const std::string& base);

// After a reload: the server must have taken the new configuration (a newer load time) within
// the unit timing's limit. A failed last attempt ends the wait early, unless the server had
// already failed one before the reload (its metrics would say so before it got to this one).
platform::TResult<> ConfirmReload(platform::TPlatform& host, const std::string& base, const TLoads& before);

}  // namespace prometheus
