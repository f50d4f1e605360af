#pragma once
// The Grafana section's steps, in the order the configure sequence runs them.
#include <string>

// Grafana's directories, found by the environment step and read by every later step.
struct TGrafanaDirs {
  std::string DataDir;             // DATA_DIR
  std::string GrafanaHome;         // GRAFANA_HOME
  std::string ProvisioningCfgDir;  // PROVISIONING_CFG_DIR
};

TGrafanaDirs GrafanaSetEnvironment();                                    // ": GF setenvironment"
std::string GrafanaUnpackAssets(const TGrafanaDirs& dirs);               // ": GF unpack assets"; returns the assets dir
void GrafanaProvisioning(const TGrafanaDirs& dirs);                      // ": GF create yaml files"
void GrafanaMerge(const TGrafanaDirs& dirs, const std::string& assets);  // ": GF merge"
void GrafanaTranslate(const TGrafanaDirs& dirs);                         // ": GF translate"
void GrafanaCustomize(const TGrafanaDirs& dirs, const std::string& title);  // ": GF customize"
void GrafanaHomeEdit(const TGrafanaDirs& dirs);                          // ": GF Latest from the blog remove"
void GrafanaServiceOn();                                                 // ": GF systemd on"
void GrafanaRemovals(const TGrafanaDirs& dirs);                          // unconfigure removals
void GrafanaServiceOff();                                                // ": GF systemd off"
