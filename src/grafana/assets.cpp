// ": GF unpack assets": the carried panel archive into a fresh directory, the averaged dashboard installed.
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "assets_archive.h"
#include "logging/shell.h"
#include "src/errorCheck/errorCheck.h"
#include "src/grafana/steps.h"
#include "src/section.h"
#include "utils/catalog.h"
#include "utils/files.h"
#include "utils/quote.h"

std::string GrafanaUnpackAssets(const TGrafanaDirs& dirs) {
  LogEntering(": GF unpack assets");
  const std::string assets = MkTmpName("/tmp/assets");
  Error made;
  if (::mkdir(assets.c_str(), 0755) != 0) made = SysError("mkdir", assets, errno);
  ErrorCheck(made, T("make dir") + ": " + assets, 10);
  RegisterCleanup([assets] {
    std::error_code ignored;
    std::filesystem::remove_all(assets, ignored);
  });

  const std::string unpack =
      std::string("echo ") + kAssetsArchive + "|base64 -d|tar xJ -f- -C " + ShellQuote(assets);
  ErrorCheck(tshell::Exec(unpack).second, T("unpack assets"), 21);

  ErrorCheck(CopyFile(assets + "/AveragedNodesMetrics.json", dirs.DataDir + "/dashboards/AveragedNodesMetrics.json"),
             T("copying") + ": AveragedNodesMetrics.json", 8);
  return assets;
}
