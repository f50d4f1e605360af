#include "src/grafana/removals.h"

#include "utils/catalog.h"

namespace grafana {

namespace {

// Removes path with everything below it; a missing path is nothing to do. The message names
// the file by its name.
platform::TResult<> RemoveTarget(platform::TDisk& disk, const std::string& path, const std::string& name) {
  return disk.RemoveAll(path).As(platform::ErrorKind::RemoveFile, T("remove file"), name);
}

}  // namespace

platform::TResult<> GrafanaRemovals(platform::TPlatform& host, const TGrafanaDirs& dirs) {
  TRY(RemoveTarget(host.Changes, dirs.DataDir + "/dashboards/TaviNodesMetrics.json", "TaviNodesMetrics.json"));
  TRY(RemoveTarget(host.Changes, dirs.DataDir + "/dashboards/DetailedNodesMetrics.json", "DetailedNodesMetrics.json"));
  // Every PROVISIONING_CFG_DIR/*/tavi.yaml, found without handing the directory's name to a
  // pattern; an entry that is no directory holds no tavi.yaml. A directory that cannot be
  // listed holds nothing the run can remove.
  const auto entries = host.Changes.List(dirs.ProvisioningCfgDir);
  if (!entries) return {};
  for (const std::string& entry : *entries) {
    TRY(RemoveTarget(host.Changes, dirs.ProvisioningCfgDir + "/" + entry + "/tavi.yaml", "tavi.yaml"));
  }
  return {};
}

}  // namespace grafana
