// ": GF translate": the detailed dashboard's texts in the user's language, then Grafana owns its data.
#include "src/errorCheck/errorCheck.h"
#include "src/grafana/owner.h"
#include "src/grafana/steps.h"
#include "src/grafana/translate.h"
#include "src/section.h"
#include "utils/catalog.h"
#include "utils/files.h"

namespace {

// The dashboard domain answers only the one lookup; the program's own messages stay in its domain.
std::string DashboardLookup(const std::string& text) {
  const std::string own = catalog::ActiveDomain();
  catalog::SetActiveDomain(kDashboardDomain);
  std::string translated = catalog::Gettext(text);
  catalog::SetActiveDomain(own);
  return translated;
}

}  // namespace

void GrafanaTranslate(const TGrafanaDirs& dirs) {
  LogEntering(": GF translate");
  const std::string path = dirs.DataDir + "/dashboards/DetailedNodesMetrics.json";
  std::string text;
  ErrorCheck(ReadFile(path, text), Tf("read %s file", path), 6);
  auto [translated, err] = TranslateDashboardText(text, DashboardLookup);
  ErrorCheck(err, T("matched description|title|legendFormat"), 15);
  ErrorCheck(MakeFile(path, translated), T("make file") + ": " + path, 9);
  GiveToGrafana(dirs.DataDir);
}
