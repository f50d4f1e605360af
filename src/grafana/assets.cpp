#include "src/grafana/assets.h"

#include "assets_archive.h"
#include "src/grafana/translate.h"
#include "src/grafana/translate_text.h"
#include "src/section.h"
#include "utils/base64.h"
#include "utils/catalog.h"
#include "utils/path.h"

namespace grafana {

using platform::ErrorKind;
using platform::TResult;

namespace tar {

platform::TCommand Unpack(const std::string& archive, const std::string& dir) {
  return {{"tar", "-x", "-J", "-f", archive, "-C", dir}};
}

}  // namespace tar

namespace {

constexpr char kArchiveName[] = "/assets.tar.xz";

// The averaged dashboard is copied in the user's language, through the same catalogue as the
// detailed one; without a translation the copy is the carried file byte for byte.
TResult<> InstallAveraged(platform::TDisk& disk, const std::string& source, const std::string& target) {
  const std::string name = "AveragedNodesMetrics.json";
  TRY_VALUE(const std::string text, disk.Read(source).As(ErrorKind::CopyFile, T("copying"), name));
  TRY_VALUE(const std::string translated, TranslateDashboardText(text, DashboardLookup)
                                              .As(ErrorKind::Regex, T("matched description|title|legendFormat")));
  TRY(disk.MakeDirs(utils::ParentDir(target), 0700).As(ErrorKind::CopyFile, T("copying"), name));
  return disk.Write(target, translated).As(ErrorKind::CopyFile, T("copying"), name);
}

// The carried archive, unpacked into the run's own directory assets: the archive's bytes are
// written there, and tar reads them from that file and writes nowhere else.
TResult<> Unpack(platform::TPlatform& host, const std::string& assets) {
  const std::optional<std::string> archive = utils::Base64Decode(kAssetsArchive);
  if (!archive) return platform::Fail({ErrorKind::Command, T("unpack assets"), "", "the carried archive is no base64"});
  // Writing the archive out is part of the unpacking: a full /tmp fails it as it fails tar.
  const std::string file = assets + kArchiveName;
  TRY(host.Changes.Write(file, *archive).As(ErrorKind::Command, T("unpack assets")));
  TRY(host.Commands.Query(tar::Unpack(file, assets)).As(ErrorKind::Command, T("unpack assets")));
  return {};
}

}  // namespace

TResult<std::string> GrafanaUnpackAssets(platform::TPlatform& host, const TGrafanaDirs& dirs) {
  LogEntering(": GF unpack assets");
  // A directory that could not be made has no name: the message names the pattern it would have had.
  const std::string prefix = "/tmp/assets";
  TRY_VALUE(const std::string assets,
            host.Changes.MakeTempDir(prefix).As(ErrorKind::MakeDir, T("make dir"), prefix + ".*"));
  TRY(Unpack(host, assets));

  TRY(InstallAveraged(host.Changes, assets + "/AveragedNodesMetrics.json",
                      dirs.DataDir + "/dashboards/AveragedNodesMetrics.json"));
  return assets;
}

}  // namespace grafana
