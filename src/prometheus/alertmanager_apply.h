#pragma once
// Alertmanager brought up on what the run planned for it (src/prometheus/alertmanager.h), and
// taken back when the run fails later.
#include "platform/error.h"
#include "platform/platform.h"
#include "src/prometheus/alertmanager.h"
#include "src/staged_files.h"
#include "src/summary.h"

namespace prometheus {

// After every check: the staged ARGS put in place and the unit brought up on them (configure:
// enabled, started, or restarted on changed ARGS; unconfigure: a running one restarted on
// changed ARGS), and its readiness asked where it listens (systemctl's start says nothing of a
// process that dies at once). On a failure the files go back and what was done to the unit is
// taken back; done tells what was done.
platform::TResult<> PutAlertmanagerInPlace(platform::TPlatform& host, TStagedFiles& files,
                                           const TAlertmanagerPlan& plan, TUnitsDone& done);

// After a later failure of the run, once its files are back: the enable and start done are
// taken back, and a restart on the new ARGS is followed by one on the old; each said in failure.
void TakeBackAlertmanager(platform::TPlatform& host, const TUnitsDone& done, platform::TError& failure);

}  // namespace prometheus
