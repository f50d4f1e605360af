#pragma once
// The node probe: every new host's metrics page asked for at once, in one curl.
#include <string>
#include <vector>

#include "platform/platform.h"
#include "platform/error.h"

namespace prometheus {

// Whether a target answered within a second (any HTTP answer, an error page too), or why not.
using TVerdict = platform::TResult<>;

// One verdict per target, in the order of targets.
platform::TResult<std::vector<TVerdict>> ProbeTargets(const std::vector<std::string>& targets, platform::TPlatform& host);

}  // namespace prometheus
