#include "src/grafana/removals.h"

#include "utils/catalog.h"

namespace grafana {

namespace {

// Removes path with everything below it; a missing path is nothing to do.
TStatus RemoveTarget(platform::TDisk& disk, const std::string& path, const std::string& suffix) {
  return ErrorCheck(disk.RemoveAll(path), T("remove file") + suffix, ExitCode::RemoveFile);
}

}  // namespace

TStatus GrafanaRemovals(platform::TPlatform& host, const TGrafanaDirs& dirs) {
  TRY(RemoveTarget(host.Changes, dirs.DataDir + "/dashboards/TaviNodesMetrics.json", ": TaviNodesMetrics.json"));
  TRY(RemoveTarget(host.Changes, dirs.DataDir + "/dashboards/DetailedNodesMetrics.json", ": DetailedNodesMetrics.json"));
  // Every PROVISIONING_CFG_DIR/*/tavi.yaml, found without handing the directory's name to a
  // pattern; an entry that is no directory holds no tavi.yaml.
  auto [entries, listErr] = host.Changes.List(dirs.ProvisioningCfgDir);
  if (listErr) return std::nullopt;
  for (const std::string& entry : entries) {
    TRY(RemoveTarget(host.Changes, dirs.ProvisioningCfgDir + "/" + entry + "/tavi.yaml", ": tavi.yaml"));
  }
  return std::nullopt;
}

}  // namespace grafana
