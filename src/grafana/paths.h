#pragma once
// Grafana's directories, found by the environment step and read by every later step.
#include <string>

namespace grafana {

struct TGrafanaDirs {
  std::string DataDir;             // DATA_DIR
  std::string GrafanaHome;         // GRAFANA_HOME
  std::string ProvisioningCfgDir;  // PROVISIONING_CFG_DIR
};

}  // namespace grafana
