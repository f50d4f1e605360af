// ": GF merge": build the detailed dashboard from the catalogue's and the carried panels.
#include <filesystem>

#include "logging/logger.h"
#include "logging/shell.h"
#include "src/errorCheck/errorCheck.h"
#include "src/grafana/merge.h"
#include "src/grafana/steps.h"
#include "src/section.h"
#include "utils/catalog.h"
#include "utils/files.h"

void GrafanaMerge(const TGrafanaDirs& dirs, const std::string& assets) {
  LogEntering(": GF merge");
  const std::string script = assets + "/merge.sh";
  ErrorCheck(MakeFile(script, MergeScript(kCatalogueDashboard, assets, dirs.DataDir)), T("making file") + ": " + script,
             9);
  ErrorCheck(tshell::Exec(MergeCommand(script)).second, T("exec") + ": merge", 21);

  std::error_code ec;
  std::filesystem::remove_all(assets, ec);
  Error removed;
  if (ec) removed = ec.message();
  tlog::Alert(TlogAlert{removed, "debug", T("remove dir") + ": " + assets});
}
