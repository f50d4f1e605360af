#pragma once
// What a run of the section leaves on disk: prometheus.yml, the discovery file, the rule file and
// the store's password, as they are and as they are to be, and what it does to Alertmanager.
#include <optional>
#include <string>

#include "platform/error.h"
#include "platform/platform.h"
#include "src/prometheus/alert_rules.h"
#include "src/prometheus/alertmanager.h"
#include "src/prometheus/config_apply.h"
#include "src/prometheus/jobs.h"
#include "src/prometheus/notify_apply.h"
#include "src/prometheus/option_checks.h"
#include "src/staged_files.h"

namespace prometheus {

struct TNext {
  TPrevious Previous;  // prometheus.yml as it is
  std::string Config;  // as it is to be
  TPrevious TargetsBefore;  // the discovery file as it is, or nothing
  TPrevious Targets;        // as it is to be; nothing: no file
  TRuleFileState Rules;
  // The tool's queue to a central store, where this run changes it: its samples must then be
  // seen to arrive. Its password file is written where the store takes one.
  std::optional<TRemoteWrite> Store;
  bool StoreChanged = false;
  TAlertmanagerPlan Alertmanager;
  TNotifyPlan Notify;
};

// Configure: the scan of settings' networks and the probes beside it, the hosts that answered
// in the discovery file after what it holds (and the static node jobs of earlier runs moved
// there), the tool's job, rules, Alertmanager (its checks staged in files), shard and store in
// prometheus.yml; counts tells what became of the hosts.
platform::TResult<TNext> NextConfigured(const TSettings& settings, platform::TPlatform& host, TStagedFiles& files,
                                        TJobCounts& counts);

// Unconfigure: the default configuration, and the discovery file without the tool's groups
// (none where nothing else is left in it).
platform::TResult<TNext> NextUnconfigured(platform::TPlatform& host);

}  // namespace prometheus
