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
  prometheus::TOptions Prometheus;  // -n, -p, -f, the notification options, -shard, -remote-write...
  grafana::TOptions Grafana;        // -datasource
  bool Version = false;           // -version
  bool Diff = false;              // -diff
  // -wait: how long a started unit has to come up (10s), or -notify-test waits for its verdicts
  // (60s); "" for the command's own default.
  std::string Wait;
  std::string Settle = "2s";      // -settle: how long it must then stay up
  std::string LockWait = "30s";   // -lock-wait: how long to wait for another run to end
  bool Status = false;            // -status: report whether the stack works, change nothing
  bool NotifyTest = false;        // -notify-test: send a test notification, change nothing
  std::string Output = "text";    // -o: the form of the -status report, text or json
};
