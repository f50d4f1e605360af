#pragma once
// The script that downloads the catalogue's node dashboard and splices the carried panels into it.
#include <string>

namespace grafana {

inline constexpr char kCatalogueDashboard[] = "https://grafana.com/api/dashboards/1860/revisions/33/download";
// What the script writes, in the assets directory; the step moves it into place.
inline constexpr char kMergedName[] = "DetailedNodesMetrics.json";
// Where the script leaves curl's error output, in the assets directory.
inline constexpr char kDownloadErrors[] = "download.log";

// jq program: one decimal on top-level gauges, then DMI on top, the first twelve panels down by 4,
// the four carried rows, the remaining panels down by 8.
std::string MergeFilter();

// The whole bash script. It reads the carried panels from assetsDir and writes the merged
// dashboard there as kMergedName; every path is a single quoted word, and the script fails
// when the download or jq does.
std::string MergeScript(const std::string& address, const std::string& assetsDir);

// Runs the script with bash: it needs no execute bit, so a /tmp mounted noexec works.
std::string MergeCommand(const std::string& scriptPath);

}  // namespace grafana
