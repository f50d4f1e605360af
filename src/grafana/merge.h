#pragma once
// The script that downloads the catalogue's node dashboard and splices the carried panels into it.
#include <string>

inline constexpr char kCatalogueDashboard[] = "https://grafana.com/api/dashboards/1860/revisions/33/download";

// jq program: one decimal on top-level gauges, then DMI on top, the first twelve panels down by 4,
// the four carried rows, the remaining panels down by 8.
std::string MergeFilter();

// The whole bash script; every path is a single quoted word, and the dashboard is replaced only
// when download and jq both succeeded.
std::string MergeScript(const std::string& address, const std::string& assetsDir, const std::string& dataDir);

// Makes the script executable and runs it.
std::string MergeCommand(const std::string& scriptPath);
