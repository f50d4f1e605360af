#include "src/grafana/home.h"

#include <string>

#include "logging/logger.h"
#include "src/grafana/home_text.h"
#include "src/grafana/translate.h"
#include "src/grafana/web_originals.h"
#include "src/section.h"
#include "utils/catalog.h"

namespace grafana {

platform::TResult<> GrafanaHomeEdit(platform::TPlatform& host, const TGrafanaDirs& dirs) {
  using platform::ErrorKind;
  LogEntering(": GF Latest from the blog remove");
  const std::string path = dirs.GrafanaHome + "/public/dashboards/home.json";
  TRY_VALUE(const std::string text, host.Changes.Read(path).As(ErrorKind::ReadFile, Tf("read %s file", path)));

  TRY_VALUE(THomeDoc home, ParseHome(text).As(ErrorKind::JsonDecode, T("unmarshal file"), path));
  // The alerts panel goes on top of what the trimmed dashboard holds; an earlier run's first
  // comes out, so that a second run writes the same dashboard.
  RemoveAlertsPanel(home);
  if (TrimHome(home)) logging::Alert({std::nullopt, "debug", T("remove news")});
  TRY(AddAlertsPanel(home, DashboardLookup("Firing alerts")).As(ErrorKind::JsonDecode, T("unmarshal file"), path));

  TRY_VALUE(const std::string json, DumpHome(home).As(ErrorKind::JsonEncode, T("marshal data")));
  logging::Alert({std::nullopt, "debug", json});
  // A web file of Grafana's, like the branded ones: Grafana's original is kept for unconfigure.
  return WriteWebFile(host.Changes, dirs.GrafanaHome, path, text, {json, "\n"})
      .As(ErrorKind::WriteFile, T("making file"), path);
}

}  // namespace grafana
