#pragma once
// The three component gates, run in the fixed order node exporter, Prometheus, Grafana.
#include <functional>
#include <string>

#include "platform/platform.h"
#include "platform/error.h"
#include "src/option_checks.h"
#include "src/section.h"

// Called before a section runs, with its name ("node-exporter", "prometheus", "grafana").
using TSectionStart = std::function<void(const std::string& name, Mode mode)>;

// Runs every section the plan selects; the first failure ends the walk and is returned.
platform::TResult<> RunGates(const TRunPlan& plan, const std::string& title, platform::TPlatform& host,
                 const TSectionStart& onStart = {});
