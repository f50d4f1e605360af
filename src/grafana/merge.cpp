#include "src/grafana/merge.h"

#include "logging/logger.h"
#include "src/grafana/merge_script.h"
#include "src/section.h"
#include "utils/catalog.h"

namespace grafana {

TStatus GrafanaMerge(platform::TPlatform& host, const TGrafanaDirs& dirs, const std::string& assets) {
  LogEntering(": GF merge");
  const std::string script = assets + "/merge.sh";
  TRY(ErrorCheck(platform::MakeFile(host.Disk, script, MergeScript(kCatalogueDashboard, assets)),
                 T("making file") + ": " + script, ExitCode::WriteFile));
  // The script works only in the assets directory; the merged dashboard is moved into place
  // from there, so a failed download or filter leaves the earlier dashboard as it was.
  TRY(ErrorCheck(host.Commands.Query(MergeCommand(script)).second, T("exec") + ": merge", ExitCode::Command));
  const std::string merged = assets + "/" + kMergedName;
  const std::string dashboard = dirs.DataDir + "/dashboards/" + kMergedName;
  std::string text;
  TRY(ErrorCheck(host.Disk.Read(merged, text), T("exec") + ": merge", ExitCode::Command));
  TRY(ErrorCheck(host.Disk.Write(dashboard, text), T("making file") + ": " + dashboard, ExitCode::WriteFile));

  const utils::Error removed = host.Disk.RemoveAll(assets);
  logging::Alert({removed, "debug", T("remove dir") + ": " + assets});
  return std::nullopt;
}

}  // namespace grafana
