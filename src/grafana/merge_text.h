#pragma once
// The script that splices the carried panels into the catalogue's node dashboard.
#include <string>
#include <vector>

#include "platform/command.h"

namespace grafana {

// What the script reads and writes, in the assets directory: the catalogue dashboard, and the
// merged dashboard that the step moves into place.
inline constexpr char kSourceName[] = "source.json";
inline constexpr char kMergedName[] = "DetailedNodesMetrics.json";

// jq program: one decimal on top-level gauges, then DMI on top, the first twelve panels down by 4,
// the four carried rows, the remaining panels down by 8.
std::string MergeFilter();

// The whole bash script. It reads the catalogue dashboard and the carried panels from the
// assets directory, its first argument, and writes the merged dashboard there as kMergedName;
// the directory is never part of the script's text, and the script fails when jq does.
std::string MergeScript();

namespace bash {
// Runs the script with bash, handing it the arguments: it needs no execute bit, so a /tmp
// mounted noexec works.
platform::TCommand Script(const std::string& scriptPath, const std::vector<std::string>& arguments = {});
}  // namespace bash

}  // namespace grafana
