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

TStatus GrafanaTranslate(platform::TPlatform& host, const TGrafanaDirs& dirs, const std::string& merged,
                         const TOwnerFacts& seen) {
  LogEntering(": GF translate");
  const std::string path = dirs.DataDir + "/dashboards/DetailedNodesMetrics.json";
  auto [translated, err] = TranslateDashboardText(merged, DashboardLookup);
  TRY(ErrorCheck(err, T("matched description|title|legendFormat"), ExitCode::Regex));
  TRY(ErrorCheck(platform::MakeFile(host.Changes, path, translated), T("make file") + ": " + path, ExitCode::WriteFile));
  GiveToGrafana(host, dirs.DataDir, dirs.GrafanaHome, seen);
  return std::nullopt;
}

}  // namespace grafana
