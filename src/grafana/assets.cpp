#include "src/grafana/assets.h"

#include "assets_archive.h"
#include "src/section.h"
#include "utils/catalog.h"
#include "utils/quote.h"

namespace grafana {

TStatus GrafanaUnpackAssets(platform::TPlatform& host, const TGrafanaDirs& dirs, std::string& assets) {
  LogEntering(": GF unpack assets");
  // A directory that could not be made has no name: the message names the pattern it would have had.
  const std::string prefix = "/tmp/assets";
  auto [made, madeErr] = host.Disk.MakeTempDir(prefix);
  TRY(ErrorCheck(madeErr, T("make dir") + ": " + prefix + ".*", ExitCode::MakeDir));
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
