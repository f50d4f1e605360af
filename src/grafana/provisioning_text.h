#pragma once
// The provisioning files Grafana reads at start: a Prometheus data source and a dashboard folder.
#include <string>

namespace grafana {

std::string DatasourceYaml();
// The provider loads every dashboard file below dataDir + "/dashboards" into the folder Tavi.
std::string DashboardProviderYaml(const std::string& dataDir);

}  // namespace grafana
