#pragma once
// Debian's Alertmanager, where it is installed: the configuration its start line names checked
// by amtool (its receivers are the administrator's), its cluster gossip turned off for a lone
// local server and its web interface kept on loopback (both in ARGS, unless its start line says
// otherwise), the unit enabled and brought up. Prometheus then sends its alerts to it. A masked
// unit is the administrator's no: it is left alone. Everything is worked out and checked before
// anything changes, and taken back with the rest of the run.
#include <string>
#include <vector>

#include "platform/error.h"
#include "platform/platform.h"
#include "src/prometheus/alertmanager_start.h"
#include "src/staged_files.h"

namespace prometheus {

// What a run does to Alertmanager.
struct TAlertmanagerPlan {
  bool Wired = false;              // configure: enabled, brought up, and named in Prometheus's alerting
  TAlertmanagerStart Start;        // as it starts once the run's ARGS are in place
  std::string ArgsFile;            // the environment file whose ARGS are staged ("" for none)
  std::vector<std::string> Added;  // the words ARGS gains
};

// configure: where the unit is installed and not masked, amtool checks the configuration its
// start line names (exit 21 with amtool's lines), and ARGS gains what the start line lacks (the
// gossip off, the web interface on loopback), staged in files. A start line that does not pass
// $ARGS where ARGS must change is exit 21 naming the file that sets it.
platform::TResult<TAlertmanagerPlan> PlanAlertmanager(platform::TPlatform& host, TStagedFiles& files);
// unconfigure: the loopback listen address configure added is taken out of ARGS, staged in files.
platform::TResult<TAlertmanagerPlan> PlanAlertmanagerRemoval(platform::TPlatform& host, TStagedFiles& files);

}  // namespace prometheus
