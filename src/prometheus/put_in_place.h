#pragma once
// Putting a run's files in place and having the server take them: the configuration and the rule
// file by a reload (as before), the discovery file alone without one (the server reads it by
// itself, and its metrics say when), the store's queue confirmed by the samples it hands over.
#include <string>

#include "platform/error.h"
#include "platform/platform.h"
#include "src/prometheus/next_state.h"
#include "src/staged_files.h"
#include "src/units.h"

namespace prometheus {

// Every check is done before anything is put in place: promtool checks the configuration with
// the new discovery and rule files it names (all staged in files), Alertmanager's own checks came
// with its plans. Then Alertmanager takes its ARGS and its configuration, and the server its
// files; where any of them fails or the server does not take them, every file goes back, what
// the run did to Alertmanager is taken back, and the server takes the previous state the same
// way (a reload where it runs, never a restart for a store that refuses). verb: what was done to
// the server; done: what was done to Alertmanager.
platform::TResult<> PutInPlace(platform::TPlatform& host, TStagedFiles& files, TNext& next, std::string& verb,
                               TUnitsDone& done);

}  // namespace prometheus
