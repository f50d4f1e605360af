#include "src/grafana/environment.h"

#include <cerrno>
#include <optional>

#include "logging/logger.h"
#include "src/grafana/environment_text.h"
#include "src/section.h"
#include "src/units.h"
#include "utils/catalog.h"

namespace grafana {

using platform::ErrorKind;
using platform::Kind;
using platform::TResult;

namespace {

void Warn(const std::optional<std::string>& why, const std::string& message) { logging::Alert({why, "warn", message}); }

// Why nothing is at path to read, or success where something is.
TResult<> Seek(platform::TDisk& disk, const std::string& path) {
  TRY_VALUE(const platform::TStat st, disk.Stat(path));
  if (st.Type == Kind::Absent) return platform::Fail(platform::SysError(ErrorKind::ReadFile, "stat", path, ENOENT));
  return {};
}

// Reads the file at path when it is there; one that is not, or whose look fails, is one warn
// line and no text: the defaults stand in for it.
TResult<std::optional<std::string>> ReadOrDefault(platform::TDisk& disk, const std::string& path) {
  if (const TResult<> seen = Seek(disk, path); !seen) {
    // TRANSLATORS: the path follows directly, without a blank.
    Warn(seen.error().Text(), T("seeking") + path);
    return std::nullopt;
  }
  return disk.Read(path).As(ErrorKind::ReadFile, T("read file"), path);
}

TResult<TGrafanaDirs> FindDirs(platform::TDisk& disk, const std::string& unitPath) {
  TRY_VALUE(const std::optional<std::string> unit, ReadOrDefault(disk, unitPath));
  if (!unit) return DefaultGrafanaDirs();
  const std::string envPath = EnvironmentFilePath(*unit);
  TRY_VALUE(const std::optional<std::string> env, ReadOrDefault(disk, envPath));
  if (!env) return DefaultGrafanaDirs();
  TEnvironmentValues values = ParseGrafanaEnvironment(*env);
  for (const auto& [key, def] : values.Defaulted)
    Warn(std::nullopt, T("missing or empty in EnvironmentFile, default used") + ": " + key + "=" + def);
  // TRANSLATORS: the path follows directly, without a blank.
  logging::Alert({std::nullopt, "info", T("parsing EnvironmentFile") + envPath});
  return values.Dirs;
}

TResult<> MakeWorkingDir(platform::TDisk& disk, const std::string& path) {
  const auto st = disk.Stat(path);
  if (st && st->Type == Kind::Absent) return disk.MakeDirs(path, 0755).As(ErrorKind::MakeDir, Tf("make dir: %s", path));
  Warn(st ? std::nullopt : std::optional<std::string>(st.error().Text()), T("seeking") + path);
  return {};
}

}  // namespace

TResult<TGrafanaEnvironment> GrafanaSetEnvironment(platform::TPlatform& host) {
  LogEntering(": GF setenvironment");
  TGrafanaEnvironment found;
  TRY_VALUE(found.Unit, FindUnit(host, kPackagedUnitDir, {kGrafanaUnits[0], kGrafanaUnits[1]}));
  TRY_VALUE(found.Dirs, FindDirs(host.Changes, std::string(kPackagedUnitDir) + "/" + found.Unit));
  return found;
}

TResult<> GrafanaMakeWorkingDirs(platform::TPlatform& host, const TGrafanaDirs& dirs) {
  TRY(MakeWorkingDir(host.Changes, dirs.ProvisioningCfgDir + "/datasources"));
  TRY(MakeWorkingDir(host.Changes, dirs.ProvisioningCfgDir + "/dashboards"));
  TRY(MakeWorkingDir(host.Changes, dirs.DataDir + "/dashboards"));
  return {};
}

}  // namespace grafana
