// The Grafana section: its configure and unconfigure sequences, one step after the other.
#include "src/grafana/steps.h"
#include "src/section.h"

void GrafanaSection(Mode mode, const std::string& title) {
  LogEntering(": GRAFANA");
  const TGrafanaDirs dirs = GrafanaSetEnvironment();
  if (mode == Mode::Unconfigure) {
    GrafanaRemovals(dirs);
    GrafanaServiceOff();
    return;
  }
  const std::string assets = GrafanaUnpackAssets(dirs);
  GrafanaProvisioning(dirs);
  LogEntering(": GF create dashboard");
  GrafanaMerge(dirs, assets);
  GrafanaTranslate(dirs);
  GrafanaCustomize(dirs, title);
  GrafanaHomeEdit(dirs);
  GrafanaServiceOn();
}
