#pragma once
// The provisioning files Grafana reads at start: a Prometheus data source and a dashboard folder.
#include <string>

std::string DatasourceYaml();
// The provider loads every dashboard file below dataDir + "/dashboards" into the folder Tavi.
std::string DashboardProviderYaml(const std::string& dataDir);

// Lexical clean-up of a slash-separated path: no "//", ".", or resolvable "..", no trailing "/".
std::string CleanPath(const std::string& path);
// Everything before the last "/", cleaned: "/etc/grafana/provisioning" -> "/etc/grafana".
std::string ParentDir(const std::string& path);
