#include "src/grafana/provisioning.h"

#include "src/grafana/owner.h"
#include "src/grafana/provisioning_text.h"
#include "src/section.h"
#include "utils/catalog.h"

namespace grafana {

platform::TResult<> GrafanaProvisioning(platform::TPlatform& host, const TGrafanaDirs& dirs, const TOwnerFacts& seen,
                                        const std::string& url) {
  using platform::ErrorKind;
  LogEntering(": GF create yaml files");
  const std::string datasource = dirs.ProvisioningCfgDir + "/datasources/tavi.yaml";
  std::string target = url;
  if (target.empty()) target = DatasourceUrl(platform::ReadIfPresent(host.Changes, datasource).value_or(std::nullopt).value_or(""));
  if (target.empty()) target = kLocalDatasource;
  TRY(platform::MakeFile(host.Changes, datasource, DatasourceYaml(target)).As(ErrorKind::WriteFile, T("making file"), datasource));
  const std::string provider = dirs.ProvisioningCfgDir + "/dashboards/tavi.yaml";
  TRY(platform::MakeFile(host.Changes, provider, DashboardProviderYaml(dirs.DataDir))
          .As(ErrorKind::WriteFile, T("making file"), provider));
  // Grafana only needs to read these; a failed change of owner is no reason to stop. Only the
  // provisioning directory is handed over: its parent holds grafana.ini with the server's secrets.
  GiveToGrafana(host, dirs.ProvisioningCfgDir, dirs.GrafanaHome, seen);
  return {};
}

}  // namespace grafana
