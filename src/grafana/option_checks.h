#pragma once
// The Grafana section's own options, checked before any section starts: a value that is wrong
// ends the run with exit 2, naming the option, the value and what it may be.
#include <string>

#include "platform/error.h"
#include "src/grafana/options.h"
#include "src/section.h"

namespace grafana {

// What the section takes from the command line, checked.
struct TSettings {
  // The data source's URL; "": the one the data source file has (Prometheus on this host, where
  // there is none).
  std::string DatasourceUrl;
};

// The section's options for a run in which it runs in mode: -datasource only with configure,
// an http or https URL without a user or password in it.
platform::TResult<TSettings> CheckOptions(const TOptions& options, Mode mode);
// Refuses -datasource for a run (or -status) that does not configure Grafana.
platform::TResult<> RefuseOptions(const TOptions& options);

}  // namespace grafana
