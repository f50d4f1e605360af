#include "src/grafana/branding.h"

#include <cerrno>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "logging/logger.h"
#include "src/grafana/bundle_list.h"
#include "src/grafana/bundle_patch.h"
#include "src/grafana/start_page.h"
#include "src/grafana/web_originals.h"
#include "src/section.h"
#include "utils/catalog.h"
#include "utils/path.h"

namespace grafana {

using platform::ErrorKind;
using platform::TResult;

namespace {

constexpr std::string_view kLogos = "/etc/alternatives/vendor-logos";
constexpr std::string_view kWallpaper = "/usr/share/desktop-base/active-theme/wallpaper/contents/images";

struct TImageCopy {
  std::string_view SourceDir;
  std::string_view Source;
  std::string_view Destination;  // below the Grafana home directory
  std::string_view Name;         // names the copy in the failure message
};

constexpr TImageCopy kImages[] = {
    {kLogos, "/logo-64.png", "/public/img/fav32.png", "fav32.png"},
    {kLogos, "/logo-64.png", "/public/img/apple-touch-icon.png", "apple-touch-icon.png"},
    {kLogos, "/logo.svg", "/public/img/grafana_icon.svg", "grafana_icon.svg"},
    {kWallpaper, "/1280x1024.svg", "/public/img/g8_login_dark.svg", "g8_login_dark.svg"},
    {kWallpaper, "/1280x1024.svg", "/public/img/g8_login_light.svg", "g8_login_light.svg"},
    {kWallpaper, "/1280x1024.svg", "/public/img/getting_started_bg_dark.svg", "getting_started_bg_dark.svg"},
    {kWallpaper, "/1280x1024.svg", "/public/img/getting_started_bg_light.svg", "getting_started_bg_light.svg"},
};

// One image in its place below home; a missing source is a failure.
TResult<> CopyImage(platform::TChangeSet& disk, const std::string& home, const TImageCopy& c) {
  const std::string source = std::string(c.SourceDir) + std::string(c.Source);
  const std::string destination = home + std::string(c.Destination);
  TRY_VALUE(const std::optional<std::string> image, platform::ReadIfPresent(disk, source));
  if (!image) return platform::Fail(platform::SysError(ErrorKind::CopyFile, "stat", source, ENOENT));
  TRY_VALUE(const std::optional<std::string> current, platform::ReadIfPresent(disk, destination));
  TRY(disk.MakeDirs(utils::ParentDir(destination), 0700));
  return WriteWebFile(disk, home, destination, current ? std::optional<std::string_view>(*current) : std::nullopt,
                      {*image});
}

// Grafana's web files, here and below, are not among the run's backups: Grafana's originals
// are kept by a scheme of their own, for unconfigure to give back.
TResult<> CopyImages(platform::TChangeSet& disk, const std::string& home) {
  for (const TImageCopy& c : kImages) {
    TRY(CopyImage(disk, home, c).As(ErrorKind::CopyFile, T("copying"), std::string(c.Name)));
  }
  return {};
}

void Trace(const std::string& message) { logging::Alert({std::nullopt, "trace", message}); }

TResult<> PatchBundles(platform::TChangeSet& disk, const std::string& home, const std::string& title) {
  const std::string dir = home + "/public/build";
  auto listed = ListBundles(disk, dir);
  if (listed && listed->empty()) listed = platform::Fail(ErrorKind::NoMatch, "no match for " + dir + "/*.js");
  TRY_VALUE(const std::vector<std::string> bundles,
            std::move(listed).As(ErrorKind::NoMatch, T("file not found"), "js"));

  const std::vector<TBundleEdit> edits = BundleEdits(Tf("Welcome to the %s", T(title)));
  for (const TBundleEdit& e : edits) {
    if (!e.Re->ok()) return platform::Fail({ErrorKind::Regex, T(e.TraceId) + e.TraceSuffix, "", e.Re->error()});
  }

  // Tens of megabytes of bundles, of which most hold none of the texts: each is mapped, not
  // copied, searched for the few texts, and the ones that change are written from the mapped
  // pieces and the replacements.
  TPatchedBundle patched;
  for (const std::string& path : bundles) {
    TRY_VALUE(const auto mapped, disk.Map(path).As(ErrorKind::ReadFile, Tf("read %s file", path)));
    TRY_VALUE(const auto shipped,
              ShippedWebFile(disk, home, path, mapped->Data()).As(ErrorKind::ReadFile, Tf("read %s file", path)));
    PatchBundlePieces(edits, shipped ? shipped->Data() : mapped->Data(), patched);
    if (patched.Matched.empty()) continue;  // an untouched bundle keeps its modification time
    patched.Pieces.push_back("\n");  // the file maker's newline
    if (HoldsAlready(mapped->Data(), patched.Pieces)) continue;  // branded already, in this language
    std::string done;
    for (size_t i : patched.Matched) {
      const std::string edit = T(edits[i].TraceId) + edits[i].TraceSuffix;
      Trace(edit);
      done += (done.empty() ? "" : ", ") + edit;
    }
    disk.Explain(path, done);
    TRY(WriteWebFile(disk, home, path, mapped->Data(), patched.Pieces).As(ErrorKind::WriteFile, T("making file"), path));
  }
  return {};
}

// Written only when the loading text was found, so a second run leaves the page as it is. The
// text is put into the page as Grafana shipped it, where that is kept, so that it follows the
// language of the run.
TResult<> PatchStartPage(platform::TChangeSet& disk, const std::string& home, const std::string& title) {
  const std::string path = home + "/public/views/index.html";
  TRY_VALUE(const std::string current, disk.Read(path).As(ErrorKind::ReadFile, Tf("read %s file", path)));
  TRY_VALUE(const auto shipped,
            ShippedWebFile(disk, home, path, current).As(ErrorKind::ReadFile, Tf("read %s file", path)));
  std::string text = shipped ? std::string(shipped->Data()) : current;
  if (ReplaceLoadingText(text, Tf("Loading %s", T(title))) == 0) return {};
  return WriteWebFile(disk, home, path, current, {text, "\n"}).As(ErrorKind::WriteFile, T("making file"), path);
}

}  // namespace

// The title is translated as a whole and put into the welcome and loading texts, which are
// formats, so that a language places it where its grammar wants it.
TResult<> GrafanaBranding(platform::TPlatform& host, const TGrafanaDirs& dirs, const std::string& title) {
  LogEntering(": GF customize");
  TRY(CopyImages(host.Changes, dirs.GrafanaHome));
  TRY(PatchBundles(host.Changes, dirs.GrafanaHome, title));
  return PatchStartPage(host.Changes, dirs.GrafanaHome, title);
}

}  // namespace grafana
