#include "src/grafana/assets.h"

#include "assets_archive.h"
#include "src/section.h"
#include "utils/catalog.h"
#include "utils/quote.h"

namespace grafana {

TStatus GrafanaUnpackAssets(platform::TPlatform& host, const TGrafanaDirs& dirs, std::string& assets) {
  LogEntering(": GF unpack assets");
  auto [made, madeErr] = host.Disk.MakeTempDir("/tmp/assets");
  TRY(ErrorCheck(madeErr, T("make dir") + ": " + made, ExitCode::MakeDir));
  assets = made;

  // tar writes only into the run's own directory.
  const std::string unpack =
      std::string("echo ") + kAssetsArchive + "|base64 -d|tar xJ -f- -C " + utils::ShellQuote(assets);
  TRY(ErrorCheck(host.Commands.Query(unpack).second, T("unpack assets"), ExitCode::Command));

  return ErrorCheck(platform::CopyFile(host.Disk, assets + "/AveragedNodesMetrics.json",
                                       dirs.DataDir + "/dashboards/AveragedNodesMetrics.json"),
                    T("copying") + ": AveragedNodesMetrics.json", ExitCode::CopyFile);
}

}  // namespace grafana
