#include "src/grafana/section.h"

#include "src/grafana/assets.h"
#include "src/grafana/branding.h"
#include "src/grafana/environment.h"
#include "src/grafana/home.h"
#include "src/grafana/merge.h"
#include "src/grafana/owner.h"
#include "src/grafana/provisioning.h"
#include "src/grafana/removals.h"
#include "src/grafana/service.h"
#include "src/grafana/source.h"
#include "src/grafana/translate.h"
#include "src/grafana/web_originals.h"
#include "src/section.h"
#include "src/summary.h"

namespace grafana {

platform::TResult<> ConfigureGrafana(const std::string& title, const TSettings& settings, platform::TPlatform& host) {
  const auto before = host.Changes.Mark();
  TRY_VALUE(const TGrafanaEnvironment environment, GrafanaSetEnvironment(host));
  const TGrafanaDirs& dirs = environment.Dirs;
  const std::string& unit = environment.Unit;
  TRY_VALUE(const std::string source, GrafanaSourceDashboard(host));
  // The kept copy of the catalogue dashboard is nothing Grafana reads.
  const auto cached = host.Changes.Mark();
  // Whether the directories are handed to grafana depends on what they held before the run.
  // Without passwd nothing is granted for being grafana's; the system directories are still kept.
  const std::string passwd = host.Changes.Read("/etc/passwd").value_or("");
  const TOwnerFacts provisioningSeen = LookBeforeWriting(host.Changes, dirs.ProvisioningCfgDir, passwd);
  const TOwnerFacts dataSeen = LookBeforeWriting(host.Changes, dirs.DataDir, passwd);
  TRY(GrafanaMakeWorkingDirs(host, dirs));
  TUnitsDone done;
  TRY_VALUE(const std::string assets, GrafanaUnpackAssets(host, dirs));
  TRY(GrafanaProvisioning(host, dirs, provisioningSeen, settings.DatasourceUrl));
  LogEntering(": GF create dashboard");
  TRY_VALUE(const std::string merged, GrafanaMerge(host, assets, source));
  TRY(GrafanaTranslate(host, dirs, merged, dataSeen));
  TRY(GrafanaBranding(host, dirs, title));
  TRY(GrafanaHomeEdit(host, dirs));
  TRY(GrafanaServiceOn(host, unit, host.Changes.ChangedSince(cached), done));
  LogSummary(kSectionName, done.Items(host.Changes.ChangesSince(before)));
  return {};
}

platform::TResult<> UnconfigureGrafana(platform::TPlatform& host) {
  const auto before = host.Changes.Mark();
  TRY_VALUE(const TGrafanaEnvironment environment, GrafanaSetEnvironment(host));
  const TGrafanaDirs& dirs = environment.Dirs;
  TRY(GrafanaMakeWorkingDirs(host, dirs));
  TUnitsDone done;
  TRY(GrafanaRemovals(host, dirs));
  TRY(GrafanaGiveBackWebFiles(host, dirs));
  TRY(GrafanaServiceOff(host, environment.Unit, done));
  LogSummary(kSectionName, done.Items(host.Changes.ChangesSince(before)));
  return {};
}

}  // namespace grafana
