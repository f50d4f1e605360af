// ": GF systemd on" / ": GF systemd off", and the removals that undo the configure run.
#include <filesystem>
#include <set>

#include "src/errorCheck/errorCheck.h"
#include "src/grafana/steps.h"
#include "src/section.h"
#include "utils/catalog.h"
#include "utils/services.h"

namespace fs = std::filesystem;

namespace {

constexpr char kGrafanaUnit[] = "grafana.service";

// Removes path with everything below it; a missing path is nothing to do.
void RemoveTarget(const fs::path& path, const std::string& suffix) {
  std::error_code ec;
  fs::remove_all(path, ec);
  Error err;
  if (ec) err = path.string() + ": " + ec.message();
  ErrorCheck(err, T("remove file") + suffix, 11);
}

// Every PROVISIONING_CFG_DIR/*/tavi.yaml, found without handing the directory's name to a pattern.
std::set<fs::path> ProvisioningFiles(const std::string& provisioningDir) {
  std::set<fs::path> found;
  std::error_code ec;
  for (fs::directory_iterator it(provisioningDir, ec), end; !ec && it != end; it.increment(ec)) {
    fs::path candidate = it->path() / "tavi.yaml";
    std::error_code st;
    if (fs::symlink_status(candidate, st).type() != fs::file_type::not_found) found.insert(candidate);
  }
  return found;
}

}  // namespace

void GrafanaServiceOn() {
  LogEntering(": GF systemd on");
  MakeEnabled(kGrafanaUnit);
  MakeRunning(kGrafanaUnit);
}

void GrafanaRemovals(const TGrafanaDirs& dirs) {
  RemoveTarget(dirs.DataDir + "/dashboards/TaviNodesMetrics.json", ": TaviNodesMetrics.json");
  RemoveTarget(dirs.DataDir + "/dashboards/DetailedNodesMetrics.json", ": DetailedNodesMetrics.json");
  for (const auto& file : ProvisioningFiles(dirs.ProvisioningCfgDir)) RemoveTarget(file, ": tavi.yaml");
}

void GrafanaServiceOff() {
  LogEntering(": GF systemd off");
  MakeDisabled(kGrafanaUnit);
  MakeStopped(kGrafanaUnit);
}
