#include "src/grafana/home.h"

#include <string>

#include "logging/logger.h"
#include "src/grafana/home_text.h"
#include "src/grafana/translate.h"
#include "src/grafana/web_originals.h"
#include "src/section.h"
#include "utils/catalog.h"

namespace grafana {

TStatus GrafanaHomeEdit(platform::TPlatform& host, const TGrafanaDirs& dirs) {
  LogEntering(": GF Latest from the blog remove");
  const std::string path = dirs.GrafanaHome + "/public/dashboards/home.json";
  std::string text;
  TRY(ErrorCheck(host.Changes.Read(path, text), Tf("read %s file", path), ExitCode::ReadFile));

  auto [home, parseErr] = ParseHome(text);
  TRY(ErrorCheck(parseErr, T("unmarshal file") + ": " + path, ExitCode::JsonRead));
  // The alerts panel goes on top of what the trimmed dashboard holds; an earlier run's first
  // comes out, so that a second run writes the same dashboard.
  RemoveAlertsPanel(home);
  if (TrimHome(home)) logging::Alert({std::nullopt, "debug", T("remove news")});
  TRY(ErrorCheck(AddAlertsPanel(home, DashboardLookup("Firing alerts")), T("unmarshal file") + ": " + path,
                 ExitCode::JsonRead));

  const auto [json, dumpErr] = DumpHome(home);
  TRY(ErrorCheck(dumpErr, T("marshal data"), ExitCode::JsonWrite));
  logging::Alert({std::nullopt, "debug", json});
  // A web file of Grafana's, like the branded ones: Grafana's original is kept for unconfigure.
  return ErrorCheck(WriteWebFile(host.Changes, dirs.GrafanaHome, path, text, {json, "\n"}),
                    T("making file") + ": " + path, ExitCode::WriteFile);
}

}  // namespace grafana
