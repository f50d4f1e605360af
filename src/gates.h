#pragma once
// The three component gates, run in the fixed order node exporter, Prometheus, Grafana.
#include <string>

#include "src/section.h"

void RunGates(const TOptions& options, const std::string& title);
