#include "src/grafana/assets.h"

#include "assets_archive.h"
#include "src/grafana/translate.h"
#include "src/grafana/translate_text.h"
#include "src/section.h"
#include "utils/catalog.h"
#include "utils/path.h"
#include "utils/quote.h"

namespace grafana {

namespace {

// The averaged dashboard is copied in the user's language, through the same catalogue as the
// detailed one; without a translation the copy is the carried file byte for byte.
TStatus InstallAveraged(platform::TDisk& disk, const std::string& source, const std::string& target) {
  const std::string failed = T("copying") + ": AveragedNodesMetrics.json";
  std::string text;
  TRY(ErrorCheck(disk.Read(source, text), failed, ExitCode::CopyFile));
  auto [translated, err] = TranslateDashboardText(text, DashboardLookup);
  TRY(ErrorCheck(err, T("matched description|title|legendFormat"), ExitCode::Regex));
  TRY(ErrorCheck(disk.MakeDirs(utils::ParentDir(target), 0700), failed, ExitCode::CopyFile));
  return ErrorCheck(disk.Write(target, translated), failed, ExitCode::CopyFile);
}

}  // namespace

TResult<std::string> GrafanaUnpackAssets(platform::TPlatform& host, const TGrafanaDirs& dirs) {
  LogEntering(": GF unpack assets");
  // A directory that could not be made has no name: the message names the pattern it would have had.
  const std::string prefix = "/tmp/assets";
  auto [assets, madeErr] = host.Changes.MakeTempDir(prefix);
  TRY(ErrorCheck(madeErr, T("make dir") + ": " + prefix + ".*", ExitCode::MakeDir));

  // tar writes only into the run's own directory.
  const std::string unpack =
      std::string("echo ") + kAssetsArchive + "|base64 -d|tar xJ -f- -C " + utils::ShellQuote(assets);
  TRY(ErrorCheck(host.Commands.Query(unpack).second, T("unpack assets"), ExitCode::Command));

  TRY(InstallAveraged(host.Changes, assets + "/AveragedNodesMetrics.json",
                      dirs.DataDir + "/dashboards/AveragedNodesMetrics.json"));
  return assets;
}

}  // namespace grafana
