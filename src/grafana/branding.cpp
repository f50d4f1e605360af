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

namespace {

constexpr std::string_view kLogos = "/etc/alternatives/vendor-logos";
constexpr std::string_view kWallpaper = "/usr/share/desktop-base/active-theme/wallpaper/contents/images";

struct TImageCopy {
  std::string_view SourceDir;
  std::string_view Source;
  std::string_view Destination;  // below the Grafana home directory
  std::string_view Suffix;       // names the copy in the failure message
};

constexpr TImageCopy kImages[] = {
    {kLogos, "/logo-64.png", "/public/img/fav32.png", ": fav32.png"},
    {kLogos, "/logo-64.png", "/public/img/apple-touch-icon.png", ": apple-touch-icon.png"},
    {kLogos, "/logo.svg", "/public/img/grafana_icon.svg", ": grafana_icon.svg"},
    {kWallpaper, "/1280x1024.svg", "/public/img/g8_login_dark.svg", ": g8_login_dark.svg"},
    {kWallpaper, "/1280x1024.svg", "/public/img/g8_login_light.svg", ": g8_login_light.svg"},
    {kWallpaper, "/1280x1024.svg", "/public/img/getting_started_bg_dark.svg", ": getting_started_bg_dark.svg"},
    {kWallpaper, "/1280x1024.svg", "/public/img/getting_started_bg_light.svg", ": getting_started_bg_light.svg"},
};

// Grafana's web files, here and below, are not among the run's backups: Grafana's originals
// are kept by a scheme of their own, for unconfigure to give back.
TStatus CopyImages(platform::TChangeSet& disk, const std::string& home) {
  for (const TImageCopy& c : kImages) {
    const std::string source = std::string(c.SourceDir) + std::string(c.Source);
    const std::string destination = home + std::string(c.Destination);
    const std::string failed = T("copying") + std::string(c.Suffix);
    auto [st, statErr] = disk.Stat(source);
    if (!statErr && st.Type == platform::Kind::Absent) statErr = utils::SysError("stat", source, ENOENT);
    TRY(ErrorCheck(statErr, failed, ExitCode::CopyFile));
    std::string image, current;
    TRY(ErrorCheck(disk.Read(source, image), failed, ExitCode::CopyFile));
    auto [there, thereErr] = disk.Stat(destination);
    TRY(ErrorCheck(thereErr, failed, ExitCode::CopyFile));
    const bool exists = there.Type != platform::Kind::Absent;
    if (exists) TRY(ErrorCheck(disk.Read(destination, current), failed, ExitCode::CopyFile));
    TRY(ErrorCheck(disk.MakeDirs(utils::ParentDir(destination), 0700), failed, ExitCode::CopyFile));
    TRY(ErrorCheck(WriteWebFile(disk, home, destination, exists ? std::optional<std::string_view>(current) : std::nullopt,
                                {image}),
                   failed, ExitCode::CopyFile));
  }
  return std::nullopt;
}

void Trace(const std::string& message) { logging::Alert({std::nullopt, "trace", message}); }

TStatus PatchBundles(platform::TChangeSet& disk, const std::string& home, const std::string& title) {
  const std::string dir = home + "/public/build";
  auto [bundles, listErr] = ListBundles(disk, dir);
  if (!listErr && bundles.empty()) listErr = "no match for " + dir + "/*.js";
  TRY(ErrorCheck(listErr, T("file not found") + ": js", ExitCode::NoMatch));

  const std::vector<TBundleEdit> edits = BundleEdits(Tf("Welcome to the %s", T(title)));
  for (const TBundleEdit& e : edits) {
    if (!e.Re->ok()) return TFailure{ExitCode::Regex, T(e.TraceId) + e.TraceSuffix, e.Re->error()};
  }

  // Tens of megabytes of bundles, of which most hold none of the texts: each is mapped, not
  // copied, searched for the few texts, and the ones that change are written from the mapped
  // pieces and the replacements.
  TPatchedBundle patched;
  for (const std::string& path : bundles) {
    auto [mapped, mapErr] = disk.Map(path);
    TRY(ErrorCheck(mapErr, Tf("read %s file", path), ExitCode::ReadFile));
    auto [shipped, shippedErr] = ShippedWebFile(disk, home, path, mapped->Data());
    TRY(ErrorCheck(shippedErr, Tf("read %s file", path), ExitCode::ReadFile));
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
    TRY(ErrorCheck(WriteWebFile(disk, home, path, mapped->Data(), patched.Pieces),
                   T("making file") + ": " + path, ExitCode::WriteFile));
  }
  return std::nullopt;
}

// Written only when the loading text was found, so a second run leaves the page as it is. The
// text is put into the page as Grafana shipped it, where that is kept, so that it follows the
// language of the run.
TStatus PatchStartPage(platform::TChangeSet& disk, const std::string& home, const std::string& title) {
  const std::string path = home + "/public/views/index.html";
  std::string current;
  TRY(ErrorCheck(disk.Read(path, current), Tf("read %s file", path), ExitCode::ReadFile));
  auto [shipped, shippedErr] = ShippedWebFile(disk, home, path, current);
  TRY(ErrorCheck(shippedErr, Tf("read %s file", path), ExitCode::ReadFile));
  std::string text = shipped ? std::string(shipped->Data()) : current;
  if (ReplaceLoadingText(text, Tf("Loading %s", T(title))) == 0) return std::nullopt;
  return ErrorCheck(WriteWebFile(disk, home, path, current, {text, "\n"}),
                    T("making file") + ": " + path, ExitCode::WriteFile);
}

}  // namespace

// The title is translated as a whole and put into the welcome and loading texts, which are
// formats, so that a language places it where its grammar wants it.
TStatus GrafanaBranding(platform::TPlatform& host, const TGrafanaDirs& dirs, const std::string& title) {
  LogEntering(": GF customize");
  TRY(CopyImages(host.Changes, dirs.GrafanaHome));
  TRY(PatchBundles(host.Changes, dirs.GrafanaHome, title));
  return PatchStartPage(host.Changes, dirs.GrafanaHome, title);
}

}  // namespace grafana
