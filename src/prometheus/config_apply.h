#pragma once
// Putting a new Prometheus configuration in place: staged beside the old one and checked by
// promtool first, then renamed over it; and confirmed by the server's own metrics: a reload, a
// new discovery file (read without a reload), the first samples on a central store.
#include <cstdint>
#include <optional>
#include <string>

#include "platform/error.h"
#include "platform/http.h"
#include "platform/platform.h"
#include "src/staged_files.h"

namespace prometheus {

// The configuration file as it was before this run: its text, or nothing where there was none.
using TPrevious = std::optional<std::string>;

// Stages next as the configuration in files unless it holds next already (an unchanged text is
// only checked), and has promtool check it where it is installed, as if it named the files
// staged there already where it names their targets (so the new discovery file and the new rule
// file are checked with it; a new rule file it does not reach is checked by itself); whether it
// changes. Nothing is put in place: a refused text leaves the file as it was (exit 21 with
// promtool's own lines). force checks also an unchanged text (a file it names changes).
platform::TResult<bool> StageConfig(TStagedFiles& files, const TPrevious& previous, const std::string& next,
                                    bool force = false);

// What Prometheus's own metrics say of its configuration loads.
struct TLoads {
  double LastSuccess = 0;  // when a configuration was last loaded
  bool LastSucceeded = true;  // whether the last attempt loaded it
};

// What Prometheus's metrics say of the loads, of its reading of the discovery file, and of the
// tool's queue to a central store.
struct TServerMetrics {
  TLoads Loads;
  std::optional<double> FileMtime;  // prometheus_sd_file_mtime_seconds of the discovery file
  double FileScans = 0;             // completed reads of every file_sd file
  double FileErrors = 0;            // reads that failed
  std::optional<double> Sent;       // the newest sample the tool's queue handed over, in seconds
  double Failed = 0;                // samples of the tool's queue the store refused
};
// Nothing when the metrics cannot be read. base: the server's URL (prometheus::PrometheusUrl).
std::optional<TServerMetrics> ReadServer(platform::TPlatform& host, const std::string& base);
std::optional<TLoads> ReadLoads(platform::TPlatform& host, const std::string& base);

// After a reload: the server must have taken the new configuration (a newer load time) within
// the unit timing's limit. A failed last attempt ends the wait early, unless the server had
// already failed one before the reload (its metrics would say so before it got to this one).
platform::TResult<> ConfirmReload(platform::TPlatform& host, const std::string& base, const TLoads& before);

// After the discovery file alone changed (no reload): within the unit timing's limit the server
// must have read it, its mtime metric at the new file's mtime (whole seconds) and its count of
// reads up, without a read error more (a file it cannot read keeps the old mtime).
platform::TResult<> ConfirmFileRead(platform::TPlatform& host, const std::string& base, const TServerMetrics& before,
                                    int64_t mtime);

// After the tool's queue was added or changed: within the unit timing's limit it must have handed
// over a sample newer than the load at since, and the store refused none of them (a store that
// refuses with 4xx takes the batches and fails every sample).
platform::TResult<> ConfirmSamples(platform::TPlatform& host, const std::string& base, const TServerMetrics& before,
                                   double since);

}  // namespace prometheus
