#pragma once
// Alertmanager on the configuration file as it now stands: reloaded where it runs (its unit's
// reload, a SIGHUP, which succeeds whether or not Alertmanager takes the file), started where
// it does not, and the load confirmed by its own metrics: the hash of the configuration it runs
// is that of the file's bytes, and its last reload succeeded.
#include <string>

#include "platform/error.h"
#include "platform/platform.h"

namespace prometheus {

// url: where Alertmanager answers; text: the file as it now stands. A file Alertmanager refuses
// is exit 21 with its own words from its journal.
platform::TResult<> LoadAlertmanagerConfig(platform::TPlatform& host, const std::string& url, const std::string& text);

}  // namespace prometheus
