#include "src/grafana/source.h"

#include "logging/logger.h"
#include "src/grafana/source_text.h"
#include "src/section.h"
#include "utils/catalog.h"
#include "utils/path.h"

namespace grafana {

using platform::ErrorKind;
using platform::TResult;

namespace {

// Whether the kept copy's directory is root's alone, so that a copy written there stays root's.
bool TrustedDir(platform::TDisk& disk, const std::string& dir) {
  const auto st = disk.Stat(dir);
  if (!st || st->Type == platform::Kind::Absent) return st.has_value();
  return TrustedCache(platform::TStat{platform::Kind::File, 0, 0, 0, 0}, *st).has_value();
}

// The cached copy, where it is root's alone and a dashboard (nothing: none is there).
TResult<std::optional<std::string>> TrustedCopy(platform::TDisk& disk) {
  TRY_VALUE(const platform::TStat st, disk.Stat(kSourceCache));
  if (st.Type == platform::Kind::Absent) return std::nullopt;
  TRY_VALUE(const platform::TStat dir, disk.Stat(utils::ParentDir(kSourceCache)));
  TRY(TrustedCache(st, dir));
  TRY_VALUE(std::string cached, disk.Read(kSourceCache));
  TRY(CheckSourceDashboard(cached));
  return cached;
}

// The cached copy when it is there, root's alone and a dashboard; nothing and no failure
// otherwise. A copy that another user could have planted or changed is never used: its panels
// would end up on every dashboard of the detailed kind.
std::optional<std::string> FromCache(platform::TDisk& disk) {
  TResult<std::optional<std::string>> cached = TrustedCopy(disk);
  if (!cached) {
    logging::Alert({cached.error().Text(), "warn", T("cached dashboard not used, downloading it") + ": " + kSourceCache});
    return std::nullopt;
  }
  if (*cached) logging::Alert({std::nullopt, "info", T("using the cached dashboard") + ": " + kSourceCache});
  return std::move(*cached);
}

}  // namespace

TResult<std::string> GrafanaSourceDashboard(platform::TPlatform& host) {
  LogEntering(": GF source dashboard");
  if (std::optional<std::string> cached = FromCache(host.Changes)) return std::move(*cached);

  const std::string offline =
      Tf("on a host without internet access, put the dashboard there, downloaded on a machine that can: %s",
         kSourceCache);
  const std::string prefix = "/tmp/node-exporter-full";
  TRY_VALUE(const std::string file,
            host.Changes.MakeTempFile(prefix).As(ErrorKind::WriteFile, T("making file"), prefix + ".*"));
  // curl's error line comes as the failure's detail, then what to do without internet access.
  if (auto downloaded = host.Commands.Query(curl::Download(kCatalogueDashboard, file)); !downloaded) {
    platform::TError failure = downloaded.error().As(ErrorKind::Command, T("download"), kCatalogueDashboard);
    failure.Details.push_back(offline);
    return platform::Fail(std::move(failure));
  }
  TRY_VALUE(const std::string text, host.Changes.Read(file).As(ErrorKind::ReadFile, Tf("read %s file", file)));
  // A temporary: the end of the run would remove it too.
  std::ignore = host.Changes.RemoveAll(file);
  if (auto dashboard = CheckSourceDashboard(text); !dashboard) {
    platform::TError failure = dashboard.error().As(ErrorKind::Command, T("not a dashboard"), kCatalogueDashboard);
    failure.Details.push_back(offline);
    return platform::Fail(std::move(failure));
  }

  const std::string dir = utils::ParentDir(kSourceCache);
  if (!TrustedDir(host.Changes, dir)) {
    logging::Alert({std::nullopt, "warn", T("dashboard not cached, the directory is not root's alone") + ": " + dir});
    return text;
  }
  TRY(host.Changes.MakeDirs(dir, 0755).As(ErrorKind::MakeDir, Tf("make dir: %s", dir)));
  platform::TWriteOptions options;
  options.NewMode = 0644;
  host.Changes.ShowAs(kSourceCache, T("would cache") + " " + kSourceCache);
  TRY(host.Changes.Write(kSourceCache, text, options).As(ErrorKind::WriteFile, T("making file"), kSourceCache));
  logging::Alert({std::nullopt, "info", T("cached the dashboard") + ": " + kSourceCache});
  return text;
}

}  // namespace grafana
