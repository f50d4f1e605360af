// ": GF create yaml files": data source and dashboard provider, then Grafana owns its configuration.
#include "src/errorCheck/errorCheck.h"
#include "src/grafana/owner.h"
#include "src/grafana/provisioning.h"
#include "src/grafana/steps.h"
#include "src/section.h"
#include "utils/catalog.h"
#include "utils/files.h"

void GrafanaProvisioning(const TGrafanaDirs& dirs) {
  LogEntering(": GF create yaml files");
  const std::string datasource = dirs.ProvisioningCfgDir + "/datasources/tavi.yaml";
  ErrorCheck(MakeFile(datasource, DatasourceYaml()), T("making file") + ": " + datasource, 9);
  const std::string provider = dirs.ProvisioningCfgDir + "/dashboards/tavi.yaml";
  ErrorCheck(MakeFile(provider, DashboardProviderYaml(dirs.DataDir)), T("making file") + ": " + provider, 9);
  // Grafana only needs to read these; a failed change of owner is no reason to stop.
  GiveToGrafana(ParentDir(dirs.ProvisioningCfgDir));
}
