#include "src/grafana/source.h"

#include "logging/logger.h"
#include "src/grafana/source_text.h"
#include "src/section.h"
#include "utils/catalog.h"
#include "utils/path.h"
#include "utils/text.h"

namespace grafana {

namespace {

// Whether the kept copy's directory is root's alone, so that a copy written there stays root's.
bool TrustedDir(platform::TDisk& disk, const std::string& dir) {
  auto [st, err] = disk.Stat(dir);
  if (err || st.Type == platform::Kind::Absent) return !err;
  return !UntrustedCache(platform::TStat{platform::Kind::File, 0, 0, 0, 0}, st);
}

// The cached copy when it is there, root's alone and a dashboard; nothing and no failure
// otherwise. A copy that another user could have planted or changed is never used: its panels
// would end up on every dashboard of the detailed kind.
std::optional<std::string> FromCache(platform::TDisk& disk) {
  auto [st, statErr] = disk.Stat(kSourceCache);
  if (!statErr && st.Type == platform::Kind::Absent) return std::nullopt;
  utils::Error err = statErr;
  if (!err) {
    auto [dir, dirErr] = disk.Stat(utils::ParentDir(kSourceCache));
    err = dirErr ? dirErr : UntrustedCache(st, dir);
  }
  std::string cached;
  if (!err) err = disk.Read(kSourceCache, cached);
  if (!err) err = CheckSourceDashboard(cached);
  if (err) {
    logging::Alert({err, "warn", T("cached dashboard not used, downloading it") + ": " + kSourceCache});
    return std::nullopt;
  }
  logging::Alert({std::nullopt, "info", T("using the cached dashboard") + ": " + kSourceCache});
  return cached;
}

}  // namespace

TResult<std::string> GrafanaSourceDashboard(platform::TPlatform& host) {
  LogEntering(": GF source dashboard");
  if (std::optional<std::string> cached = FromCache(host.Changes)) return std::move(*cached);

  const std::string offline =
      Tf("on a host without internet access, put the dashboard there, downloaded on a machine that can: %s",
         kSourceCache);
  const std::string prefix = "/tmp/node-exporter-full";
  auto [file, fileErr] = host.Changes.MakeTempFile(prefix);
  TRY(ErrorCheck(fileErr, T("making file") + ": " + prefix + ".*", ExitCode::WriteFile));
  const auto [output, runErr] = host.Commands.Query(DownloadCommand(kCatalogueDashboard, file));
  if (runErr) {
    TFailure failure{ExitCode::Command, T("download") + ": " + kCatalogueDashboard, *runErr};
    const std::string line = utils::TrimUnicodeSpace(output);
    if (!line.empty()) failure.Details.push_back(line);
    failure.Details.push_back(offline);
    return TFailed{std::move(failure)};
  }
  std::string text;
  TRY(ErrorCheck(host.Changes.Read(file, text), Tf("read %s file", file), ExitCode::ReadFile));
  host.Changes.RemoveAll(file);  // a temporary: the end of the run would remove it too
  if (const utils::Error bad = CheckSourceDashboard(text)) {
    return TFailed{{ExitCode::Command, T("not a dashboard") + ": " + kCatalogueDashboard, *bad, {offline}}};
  }

  const std::string dir = utils::ParentDir(kSourceCache);
  if (!TrustedDir(host.Changes, dir)) {
    logging::Alert({std::nullopt, "warn", T("dashboard not cached, the directory is not root's alone") + ": " + dir});
    return text;
  }
  TRY(ErrorCheck(host.Changes.MakeDirs(dir, 0755), Tf("make dir: %s", dir), ExitCode::MakeDir));
  platform::TWriteOptions options;
  options.NewMode = 0644;
  host.Changes.ShowAs(kSourceCache, T("would cache") + " " + kSourceCache);
  TRY(ErrorCheck(host.Changes.Write(kSourceCache, text, options), T("making file") + ": " + kSourceCache,
                 ExitCode::WriteFile));
  logging::Alert({std::nullopt, "info", T("cached the dashboard") + ": " + kSourceCache});
  return text;
}

}  // namespace grafana
