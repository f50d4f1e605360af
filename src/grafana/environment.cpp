#include "src/grafana/environment.h"

#include <cerrno>
#include <optional>

#include "logging/logger.h"
#include "src/grafana/environment_file.h"
#include "src/section.h"
#include "src/units.h"
#include "utils/catalog.h"

namespace grafana {

namespace {

using platform::Kind;

void Warn(const utils::Error& err, const std::string& message) { logging::Alert({err, "warn", message}); }

// The existence test: no error when something is at path.
utils::Error Missing(platform::TDisk& disk, const std::string& path) {
  auto [st, err] = disk.Stat(path);
  if (err) return err;
  if (st.Type == Kind::Absent) return utils::SysError("stat", path, ENOENT);
  return std::nullopt;
}

// Reads the file at path when it exists; a missing file is one warn line and no text.
TStatus ReadIfPresent(platform::TDisk& disk, const std::string& path, std::optional<std::string>& text) {
  text.reset();
  if (utils::Error err = Missing(disk, path)) {
    // TRANSLATORS: the path follows directly, without a blank.
    Warn(err, T("seeking") + path);
    return std::nullopt;
  }
  std::string read;
  TRY(ErrorCheck(disk.Read(path, read), T("read file") + ": " + path, ExitCode::ReadFile));
  text = std::move(read);
  return std::nullopt;
}

TStatus FindDirs(platform::TDisk& disk, const std::string& unitPath, TGrafanaDirs& dirs) {
  dirs = DefaultGrafanaDirs();
  std::optional<std::string> unit;
  TRY(ReadIfPresent(disk, unitPath, unit));
  if (!unit) return std::nullopt;
  const std::string envPath = EnvironmentFilePath(*unit);
  std::optional<std::string> env;
  TRY(ReadIfPresent(disk, envPath, env));
  if (!env) return std::nullopt;
  TEnvironmentValues values = ParseGrafanaEnvironment(*env);
  for (const auto& [key, def] : values.Defaulted)
    Warn(std::nullopt, T("missing or empty in EnvironmentFile, default used") + ": " + key + "=" + def);
  // TRANSLATORS: the path follows directly, without a blank.
  logging::Alert({std::nullopt, "info", T("parsing EnvironmentFile") + envPath});
  dirs = values.Dirs;
  return std::nullopt;
}

TStatus MakeWorkingDir(platform::TDisk& disk, const std::string& path) {
  auto [st, err] = disk.Stat(path);
  if (!err && st.Type == Kind::Absent) {
    return ErrorCheck(disk.MakeDirs(path, 0755), Tf("make dir: %s", path), ExitCode::MakeDir);
  }
  Warn(err, T("seeking") + path);
  return std::nullopt;
}

}  // namespace

TStatus GrafanaSetEnvironment(platform::TPlatform& host, TGrafanaDirs& dirs, std::string& unit) {
  LogEntering(": GF setenvironment");
  TRY(FindUnit(host, kPackagedUnitDir, {kGrafanaUnits[0], kGrafanaUnits[1]}, unit));
  return FindDirs(host.Disk, std::string(kPackagedUnitDir) + "/" + unit, dirs);
}

TStatus GrafanaMakeWorkingDirs(platform::TPlatform& host, const TGrafanaDirs& dirs) {
  TRY(MakeWorkingDir(host.Disk, dirs.ProvisioningCfgDir + "/datasources"));
  TRY(MakeWorkingDir(host.Disk, dirs.ProvisioningCfgDir + "/dashboards"));
  TRY(MakeWorkingDir(host.Disk, dirs.DataDir + "/dashboards"));
  return std::nullopt;
}

}  // namespace grafana
