#pragma once
// The options as the command line gives them, before any is checked.
#include <string>

#include "src/grafana/options.h"
#include "src/prometheus/options.h"

// The initial values are the options' defaults.
struct TOptions {
  std::string LogLevel = "info";  // -ll
  std::string Configure;          // -c
  std::string Unconfigure;        // -u
  prometheus::TOptions Prometheus;  // -n, -p, -f, -shard, -remote-write...
  grafana::TOptions Grafana;        // -datasource
  bool Version = false;           // -version
  bool Diff = false;              // -diff
  std::string Wait = "10s";       // -wait: how long a started unit has to come up
  std::string Settle = "2s";      // -settle: how long it must then stay up
  std::string LockWait = "30s";   // -lock-wait: how long to wait for another run to end
  bool Status = false;            // -status: report whether the stack works, change nothing
  std::string Output = "text";    // -o: the form of the -status report, text or json
};
