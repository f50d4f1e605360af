#include "src/grafana/section.h"

#include "src/grafana/assets.h"
#include "src/grafana/branding.h"
#include "src/grafana/environment.h"
#include "src/grafana/home.h"
#include "src/grafana/merge.h"
#include "src/grafana/provisioning.h"
#include "src/grafana/removals.h"
#include "src/grafana/service.h"
#include "src/grafana/translate.h"
#include "src/summary.h"

namespace grafana {

TStatus GrafanaSection(Mode mode, const std::string& title, platform::TPlatform& host) {
  LogEntering(": GRAFANA");
  const uint64_t before = host.Disk.ChangeCount();
  TGrafanaDirs dirs;
  std::string unit;
  TRY(GrafanaSetEnvironment(host, dirs, unit));
  TUnitsDone done;
  if (mode == Mode::Unconfigure) {
    TRY(GrafanaRemovals(host, dirs));
    TRY(GrafanaServiceOff(host, unit));
    LogSummary("grafana", done.Items(host.Disk.ChangeCount() - before));
    return std::nullopt;
  }
  std::string assets;
  TRY(GrafanaUnpackAssets(host, dirs, assets));
  TRY(GrafanaProvisioning(host, dirs));
  LogEntering(": GF create dashboard");
  std::string merged;
  TRY(GrafanaMerge(host, assets, merged));
  TRY(GrafanaTranslate(host, dirs, merged));
  TRY(GrafanaBranding(host, dirs, title));
  TRY(GrafanaHomeEdit(host, dirs));
  std::string verb;
  TRY(GrafanaServiceOn(host, unit, host.Disk.ChangeCount() != before, verb));
  done.Note(verb, unit);
  LogSummary("grafana", done.Items(host.Disk.ChangeCount() - before));
  return std::nullopt;
}

}  // namespace grafana
