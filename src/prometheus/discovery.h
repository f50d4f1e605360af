#pragma once
// Node discovery: scan every target for hosts with the exporter port open.
#include <string>
#include <vector>

#include "src/section.h"

// Addresses of the hosts found, in target order and report order; duplicates stay.
std::vector<std::string> DiscoverNodes(const TOptions& options);
