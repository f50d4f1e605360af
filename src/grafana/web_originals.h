#pragma once
// Grafana's web files (bundles, images, start page, home dashboard) as Grafana shipped them,
// kept while configure's edits stand in their place, so that unconfigure gives them back.
// Each original lies below kBackupRoot + "/grafana" under its path below GRAFANA_HOME, beside
// PATH.sha256, the checksum of what configure wrote in its place as sha256sum prints it, so
// that "sha256sum -c" there tells which files still hold it. A web file that Grafana did not
// have has a checksum and no original.
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/platform.h"
#include "platform/error.h"
#include "src/grafana/paths.h"

namespace grafana {

std::string WebOriginalsDir();

// Writes the pieces as the web file at path, below home, whose content is current (nothing:
// there is no file). The stored original stays while the file still holds what configure last
// wrote; otherwise (the first change, or Grafana's package replaced the file) the file as it
// is becomes the original. Nothing happens when the file holds the pieces already. The file
// itself is not backed up: its original is kept here.
platform::TResult<> WriteWebFile(platform::TChangeSet& disk, const std::string& home, const std::string& path,
                                 std::optional<std::string_view> current, const std::vector<std::string_view>& pieces);

// Whether the file's text (current) is the pieces already: writing them would change nothing.
bool HoldsAlready(std::string_view current, const std::vector<std::string_view>& pieces);

// What Grafana shipped at path, below home, while the file still holds what configure last wrote
// there (current): configure's edits are made again from it, so that the texts of a run in one
// language replace those of a run in another. Nothing (no file) when there is no such original.
platform::TResult<std::unique_ptr<platform::TMappedFile>> ShippedWebFile(platform::TDisk& disk, const std::string& home,
                                                                         const std::string& path,
                                                                         std::string_view current);

// Unconfigure: each original goes back where the file still holds what configure wrote (a
// file Grafana did not have goes); any other is dropped, never put over a newer file.
platform::TResult<> GrafanaGiveBackWebFiles(platform::TPlatform& host, const TGrafanaDirs& dirs);

}  // namespace grafana
