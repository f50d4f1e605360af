#include "src/grafana/merge.h"

#include "logging/logger.h"
#include "src/grafana/merge_script.h"
#include "src/section.h"
#include "utils/catalog.h"
#include "utils/text.h"

namespace grafana {

TStatus GrafanaMerge(platform::TPlatform& host, const std::string& assets, std::string& merged) {
  LogEntering(": GF merge");
  const std::string script = assets + "/merge.sh";
  TRY(ErrorCheck(platform::MakeFile(host.Disk, script, MergeScript(kCatalogueDashboard, assets)),
                 T("making file") + ": " + script, ExitCode::WriteFile));
  // The script works only in the assets directory, so a failed download or filter leaves the
  // earlier dashboard as it was. The dashboard is written once, translated: writing the merged
  // text first would rewrite an unchanged dashboard on every run.
  if (auto err = host.Commands.Query(MergeCommand(script)).second) {
    std::string download;
    host.Disk.Read(assets + "/" + kDownloadErrors, download);
    TFailure failure{ExitCode::Command, T("exec") + ": merge", *err};
    const std::string line = utils::TrimUnicodeSpace(download);
    if (!line.empty()) failure.Details.push_back(line);
    return failure;
  }
  TRY(ErrorCheck(host.Disk.Read(assets + "/" + kMergedName, merged), T("exec") + ": merge", ExitCode::Command));

  const utils::Error removed = host.Disk.RemoveAll(assets);
  logging::Alert({removed, "debug", T("remove dir") + ": " + assets});
  return std::nullopt;
}

}  // namespace grafana
