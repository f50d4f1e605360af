// ": GF setenvironment": find Grafana's directories and make the working directories.
#include <sys/stat.h>

#include <cerrno>
#include <cstring>

#include "logging/logger.h"
#include "src/errorCheck/errorCheck.h"
#include "src/grafana/environment.h"
#include "src/grafana/steps.h"
#include "src/section.h"
#include "utils/catalog.h"
#include "utils/files.h"

namespace {

// Existence test: no error when the path exists; notFound tells a plain absence from other failures.
Error Stat(const std::string& path, bool* notFound = nullptr) {
  struct stat st;
  if (::stat(path.c_str(), &st) == 0) return std::nullopt;
  int e = errno;
  if (notFound) *notFound = (e == ENOENT);
  return SysError("stat", path, e);
}

void Warn(const Error& err, const std::string& message) { tlog::Alert(TlogAlert{err, "warn", message}); }

// Reads the file at path when it exists; a missing file is one warn line and no text.
std::optional<std::string> ReadIfPresent(const std::string& path) {
  if (Error err = Stat(path)) {
    Warn(err, T("seeking") + path);
    return std::nullopt;
  }
  std::string text;
  ErrorCheck(ReadFile(path, text), T("read file") + ": " + path, 6);
  return text;
}

TGrafanaDirs FindDirs() {
  auto unit = ReadIfPresent(kGrafanaUnitPath);
  if (!unit) return DefaultGrafanaDirs();
  std::string envPath = EnvironmentFilePath(*unit);
  auto env = ReadIfPresent(envPath);
  if (!env) return DefaultGrafanaDirs();
  TEnvironmentValues values = ParseGrafanaEnvironment(*env);
  for (const auto& [key, def] : values.Defaulted)
    Warn(std::nullopt, T("missing or empty in EnvironmentFile, default used") + ": " + key + "=" + def);
  tlog::Alert(TlogAlert{std::nullopt, "info", T("parsing EnvironmentFile") + envPath});
  return values.Dirs;
}

void MakeWorkingDir(const std::string& path) {
  bool notFound = false;
  Error err = Stat(path, &notFound);
  if (err && notFound) {
    ErrorCheck(MakeDirAll(path, 0755), T("make dir: " + path), 10);
    return;
  }
  Warn(err, T("seeking") + path);
}

}  // namespace

TGrafanaDirs GrafanaSetEnvironment() {
  LogEntering(": GF setenvironment");
  TGrafanaDirs dirs = FindDirs();
  MakeWorkingDir(dirs.ProvisioningCfgDir + "/datasources");
  MakeWorkingDir(dirs.ProvisioningCfgDir + "/dashboards");
  MakeWorkingDir(dirs.DataDir + "/dashboards");
  return dirs;
}
