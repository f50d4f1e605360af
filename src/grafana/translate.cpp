#include "src/grafana/translate.h"

#include "src/grafana/owner.h"
#include "src/grafana/translate_text.h"
#include "src/section.h"
#include "utils/catalog.h"

namespace grafana {

std::string DashboardLookup(const std::string& text) {
  const std::string own = utils::ActiveDomain();
  utils::SetActiveDomain(kDashboardDomain);
  std::string translated = utils::Gettext(text);
  utils::SetActiveDomain(own);
  return translated;
}

platform::TResult<> GrafanaTranslate(platform::TPlatform& host, const TGrafanaDirs& dirs, const std::string& merged,
                                     const TOwnerFacts& seen) {
  using platform::ErrorKind;
  LogEntering(": GF translate");
  const std::string path = dirs.DataDir + "/dashboards/DetailedNodesMetrics.json";
  TRY_VALUE(const std::string translated, TranslateDashboardText(merged, DashboardLookup)
                                               .As(ErrorKind::Regex, T("matched description|title|legendFormat")));
  TRY(platform::MakeFile(host.Changes, path, translated).As(ErrorKind::WriteFile, T("make file"), path));
  GiveToGrafana(host, dirs.DataDir, dirs.GrafanaHome, seen);
  return {};
}

}  // namespace grafana
