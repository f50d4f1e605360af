#pragma once
// The provisioning files Grafana reads at start: a Prometheus data source and a dashboard folder.
#include <string>

namespace grafana {

// Prometheus on this host, where the tool's data source points unless it is told otherwise.
inline constexpr char kLocalDatasource[] = "http://localhost:9090";

// The data source file, its Prometheus at url.
std::string DatasourceYaml(const std::string& url = kLocalDatasource);
// The URL of the tool's data source in a data source file's text; "" where there is none.
std::string DatasourceUrl(const std::string& text);
// The provider loads every dashboard file below dataDir + "/dashboards" into the folder Tavi.
std::string DashboardProviderYaml(const std::string& dataDir);

}  // namespace grafana
