#pragma once
// Putting a run's files in place and having the server take them: the configuration and the rule
// file by a reload (as before), the discovery file alone without one (the server reads it by
// itself, and its metrics say when), the store's queue confirmed by the samples it hands over.
#include <string>

#include "platform/error.h"
#include "platform/platform.h"
#include "src/prometheus/next_state.h"
#include "src/staged_files.h"

namespace prometheus {

// Stages what changes, has promtool check the configuration with the new discovery and rule
// files it names, puts all in place and brings the server up on it; where the server does not
// take it, everything goes back and the server takes the previous state the same way (a reload
// where it runs, never a restart for a store that refuses). verb: what was done to the server.
platform::TResult<> PutInPlace(platform::TPlatform& host, TStagedFiles& files, const TNext& next, std::string& verb);

}  // namespace prometheus
