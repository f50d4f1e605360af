#pragma once
// -status's check of Prometheus's scrape targets: the answer of the targets API read as it
// streams, counted per job, and each down target with Prometheus's own error and when it was
// last up (one look-back query for all of them).
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "src/status/host.h"
#include "src/status/json_stream.h"
#include "src/status/keep.h"
#include "src/status/report.h"

namespace prometheus {

struct TDownTarget {
  std::string Job, Instance, Url, Error, LastScrape;
};

struct TJobCounts {
  int Up = 0, Down = 0, Unknown = 0;
};

// The active targets of /api/v1/targets, counted per job (at most kListedAtMost jobs are told
// apart; the totals count every target), and those that are down, as far as they are kept.
class TTargetsReader : public status::TJsonReader {
 public:
  std::map<std::string, TJobCounts> Jobs;
  TJobCounts Total;
  size_t Targets = 0;
  size_t JobsOmitted = 0;  // targets whose job is not told apart
  std::vector<TDownTarget> Down;
  status::TKept DownKept;

 protected:
  void Open(const status::TJsonPath& path, bool array) override;
  void Value(const status::TJsonPath& path, const nlohmann::json& value) override;
  void Close(const status::TJsonPath& path) override;

 private:
  struct TTarget {
    std::string Job, Instance, Health, Url, Error, LastScrape;
  };
  TTarget target_;
};

// The check of the targets read, or of why there are none; down targets are looked back on at
// base (Prometheus's URL).
status::TCheck TargetsCheck(status::TStatusHost& host, const std::string& base,
                            const platform::TResult<TTargetsReader*>& targets);

}  // namespace prometheus
