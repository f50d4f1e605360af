// The home dashboard edit: Grafana's home page without the blog feed.
#include <string>

#include "logging/logger.h"
#include "src/errorCheck/errorCheck.h"
#include "src/grafana/home_edit.h"
#include "src/grafana/steps.h"
#include "src/section.h"
#include "utils/catalog.h"
#include "utils/files.h"

void GrafanaHomeEdit(const TGrafanaDirs& dirs) {
  LogEntering(": GF Latest from the blog remove");
  const std::string path = dirs.GrafanaHome + "/public/dashboards/home.json";
  std::string text;
  ErrorCheck(ReadFile(path, text), Tf("read %s file", path), 6);

  auto [home, parseErr] = gfweb::ParseHome(text);
  ErrorCheck(parseErr, T("unmarshal file") + ": " + path, 19);
  if (gfweb::TrimHome(home)) tlog::Alert(TlogAlert{std::nullopt, "debug", T("remove news")});

  const auto [json, dumpErr] = gfweb::DumpHome(home);
  ErrorCheck(dumpErr, T("marshal data"), 18);
  tlog::Alert(TlogAlert{std::nullopt, "debug", json});
  ErrorCheck(MakeFile(path, json), T("making file") + ": " + path, 9);
}
