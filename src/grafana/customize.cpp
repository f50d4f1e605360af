// Branding of the web interface: the distribution's logo and wallpaper in place of Grafana's
// images, the title and texts in the script bundles and the start page, no footer links.
#include <string>
#include <string_view>
#include <vector>

#include "logging/logger.h"
#include "src/errorCheck/errorCheck.h"
#include "src/grafana/bundle_list.h"
#include "src/grafana/bundle_patch.h"
#include "src/grafana/gate_scan.h"
#include "src/grafana/read_into.h"
#include "src/grafana/start_page.h"
#include "src/grafana/steps.h"
#include "src/section.h"
#include "utils/catalog.h"
#include "utils/files.h"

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

void CopyImages(const std::string& home) {
  for (const TImageCopy& c : kImages) {
    const std::string source = std::string(c.SourceDir) + std::string(c.Source);
    ErrorCheck(CopyFile(source, home + std::string(c.Destination)), T("copying") + std::string(c.Suffix), 8);
  }
}

void Trace(const std::string& message) { tlog::Alert(TlogAlert{std::nullopt, "trace", message}); }

void PatchBundles(const std::string& home, const std::string& title) {
  const std::string dir = home + "/public/build";
  auto [bundles, listErr] = gfweb::ListBundles(dir);
  if (!listErr && bundles.empty()) listErr = "no match for " + dir + "/*.js";
  ErrorCheck(listErr, T("file not found") + ": js", 22);

  const std::vector<gfweb::TBundleEdit> edits = gfweb::BundleEdits(T("Welcome to the " + title));
  for (const gfweb::TBundleEdit& e : edits) {
    if (!e.Re->ok()) ErrorCheck(e.Re->error(), T(e.TraceId) + e.TraceSuffix, 15);
  }

  // Tens of megabytes of bundles, of which most hold none of the texts: those are only
  // searched piece by piece, and just the others are loaded whole and edited.
  const std::vector<std::string_view> gates = gfweb::Gates(edits);
  std::string scratch, text;
  for (const std::string& path : bundles) {
    const auto [mayMatch, scanErr] = gfweb::FileHoldsAny(path, gates, scratch);
    if (scanErr) ErrorCheck(scanErr, Tf("read %s file", path), 6);
    if (!mayMatch) continue;
    if (Error err = gfweb::ReadInto(path, text)) ErrorCheck(err, Tf("read %s file", path), 6);
    const std::vector<size_t> matched = gfweb::PatchBundle(edits, text);
    for (size_t i : matched) Trace(T(edits[i].TraceId) + edits[i].TraceSuffix);
    // An untouched bundle is not written, so it keeps its modification time.
    if (!matched.empty()) ErrorCheck(MakeFile(path, text), T("making file") + ": " + path, 9);
  }
}

void PatchStartPage(const std::string& home, const std::string& title) {
  const std::string path = home + "/public/views/index.html";
  std::string text;
  ErrorCheck(ReadFile(path, text), Tf("read %s file", path), 6);
  gfweb::PatchStartPage(text, T("Loading " + title));
  ErrorCheck(MakeFile(path, text), T("making file") + ": " + path, 9);
}

}  // namespace

void GrafanaCustomize(const TGrafanaDirs& dirs, const std::string& title) {
  LogEntering(": GF customize");
  CopyImages(dirs.GrafanaHome);
  PatchBundles(dirs.GrafanaHome, title);
  PatchStartPage(dirs.GrafanaHome, title);
}
