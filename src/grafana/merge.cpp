#include "src/grafana/merge.h"

#include <nlohmann/json.hpp>

#include "logging/logger.h"
#include "src/grafana/merge_text.h"
#include "src/grafana/panel_ids.h"
#include "src/section.h"
#include "utils/catalog.h"

namespace grafana {

using platform::ErrorKind;
using platform::TResult;

namespace {

// The carried pieces in the order the merge places them.
constexpr const char* kCarried[] = {"DMI_info.json", "Warnings_n_Errors.json", "Users.json",
                                    "Active_System_Process.json", "List_Devices.json"};

// The carried pieces in the assets directory, their ids made unique in the merged dashboard.
TResult<> UniqueIds(platform::TDisk& disk, const std::string& assets, const std::string& source) {
  std::vector<nlohmann::ordered_json> pieces;
  for (const char* name : kCarried) {
    const std::string path = assets + "/" + name;
    TRY_VALUE(const std::string text, disk.Read(path).As(ErrorKind::ReadFile, Tf("read %s file", path)));
    pieces.push_back(nlohmann::ordered_json::parse(text, nullptr, false));
    if (pieces.back().is_discarded()) return platform::Fail({ErrorKind::JsonDecode, T("unmarshal file"), path, "not JSON"});
  }
  const std::vector<TRenumbered> renumbered =
      MakeCarriedIdsUnique(nlohmann::json::parse(source, nullptr, false), pieces);
  std::vector<bool> changed(pieces.size(), false);
  for (const TRenumbered& r : renumbered) {
    logging::Alert({std::nullopt, "debug",
                    Tf("panel id taken, the carried panel renumbered: %s",
                       std::to_string(r.From) + " -> " + std::to_string(r.To))});
    changed[r.Piece] = true;
  }
  for (size_t i = 0; i < pieces.size(); ++i) {
    if (!changed[i]) continue;
    const std::string path = assets + "/" + kCarried[i];
    TRY(disk.Write(path, pieces[i].dump(2) + "\n").As(ErrorKind::WriteFile, T("making file"), path));
  }
  return {};
}

}  // namespace

TResult<std::string> GrafanaMerge(platform::TPlatform& host, const std::string& assets, const std::string& source) {
  LogEntering(": GF merge");
  // Everything jq reads and writes stays in the assets directory, so a failed filter leaves the
  // earlier dashboard as it was. The dashboard is written once, translated: writing the merged
  // text first would rewrite an unchanged dashboard on every run.
  const std::string input = assets + "/" + kSourceName;
  TRY(host.Changes.Write(input, source).As(ErrorKind::WriteFile, T("making file"), input));
  TRY(UniqueIds(host.Changes, assets, source));
  const std::string script = assets + "/merge.sh";
  TRY(platform::MakeFile(host.Changes, script, MergeScript()).As(ErrorKind::WriteFile, T("making file"), script));
  TRY(host.Commands.Query(bash::Script(script, {assets})).As(ErrorKind::Command, T("exec"), "merge"));
  TRY_VALUE(std::string merged,
            host.Changes.Read(assets + "/" + kMergedName).As(ErrorKind::Command, T("exec"), "merge"));

  const TResult<> removed = host.Changes.RemoveAll(assets);
  logging::Alert({removed ? std::nullopt : std::optional<std::string>(removed.error().Text()), "debug",
                  T("remove dir") + ": " + assets});
  return merged;
}

}  // namespace grafana
