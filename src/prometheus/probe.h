#pragma once
// The node probe: every new host's metrics page asked for at once, in one curl.
#include <string>
#include <vector>

#include "platform/platform.h"
#include "src/error_check.h"

namespace prometheus {

// One verdict per target: nothing when targets[i] answered within a second (any HTTP answer,
// an error page too), else why it did not.
TResult<std::vector<utils::Error>> ProbeTargets(const std::vector<std::string>& targets, platform::TPlatform& host);

}  // namespace prometheus
