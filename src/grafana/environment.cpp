#include "src/grafana/environment.h"

#include <cerrno>
#include <optional>

#include "logging/logger.h"
#include "src/grafana/environment_text.h"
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
TResult<std::optional<std::string>> ReadIfPresent(platform::TDisk& disk, const std::string& path) {
  if (utils::Error err = Missing(disk, path)) {
    // TRANSLATORS: the path follows directly, without a blank.
    Warn(err, T("seeking") + path);
    return std::nullopt;
  }
  std::string read;
  TRY(ErrorCheck(disk.Read(path, read), T("read file") + ": " + path, ExitCode::ReadFile));
  return read;
}

TResult<TGrafanaDirs> FindDirs(platform::TDisk& disk, const std::string& unitPath) {
  TRY_VALUE(const std::optional<std::string> unit, ReadIfPresent(disk, unitPath));
  if (!unit) return DefaultGrafanaDirs();
  const std::string envPath = EnvironmentFilePath(*unit);
  TRY_VALUE(const std::optional<std::string> env, ReadIfPresent(disk, envPath));
  if (!env) return DefaultGrafanaDirs();
  TEnvironmentValues values = ParseGrafanaEnvironment(*env);
  for (const auto& [key, def] : values.Defaulted)
    Warn(std::nullopt, T("missing or empty in EnvironmentFile, default used") + ": " + key + "=" + def);
  // TRANSLATORS: the path follows directly, without a blank.
  logging::Alert({std::nullopt, "info", T("parsing EnvironmentFile") + envPath});
  return values.Dirs;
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

TResult<TGrafanaEnvironment> GrafanaSetEnvironment(platform::TPlatform& host) {
  LogEntering(": GF setenvironment");
  TGrafanaEnvironment found;
  TRY_VALUE(found.Unit, FindUnit(host, kPackagedUnitDir, {kGrafanaUnits[0], kGrafanaUnits[1]}));
  TRY_VALUE(found.Dirs, FindDirs(host.Changes, std::string(kPackagedUnitDir) + "/" + found.Unit));
  return found;
}

TStatus GrafanaMakeWorkingDirs(platform::TPlatform& host, const TGrafanaDirs& dirs) {
  TRY(MakeWorkingDir(host.Changes, dirs.ProvisioningCfgDir + "/datasources"));
  TRY(MakeWorkingDir(host.Changes, dirs.ProvisioningCfgDir + "/dashboards"));
  TRY(MakeWorkingDir(host.Changes, dirs.DataDir + "/dashboards"));
  return std::nullopt;
}

}  // namespace grafana
