#include "src/grafana/merge.h"

#include <nlohmann/json.hpp>

#include "logging/logger.h"
#include "src/grafana/merge_text.h"
#include "src/grafana/panel_ids.h"
#include "src/section.h"
#include "utils/catalog.h"

namespace grafana {

namespace {

// The carried pieces in the order the merge places them.
constexpr const char* kCarried[] = {"DMI_info.json", "Warnings_n_Errors.json", "Users.json",
                                    "Active_System_Process.json", "List_Devices.json"};

// The carried pieces in the assets directory, their ids made unique in the merged dashboard.
TStatus UniqueIds(platform::TDisk& disk, const std::string& assets, const std::string& source) {
  std::vector<nlohmann::ordered_json> pieces;
  for (const char* name : kCarried) {
    const std::string path = assets + "/" + name;
    std::string text;
    TRY(ErrorCheck(disk.Read(path, text), Tf("read %s file", path), ExitCode::ReadFile));
    pieces.push_back(nlohmann::ordered_json::parse(text, nullptr, false));
    if (pieces.back().is_discarded()) return TFailure{ExitCode::JsonRead, T("unmarshal file") + ": " + path, "not JSON"};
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
    TRY(ErrorCheck(disk.Write(path, pieces[i].dump(2) + "\n"), T("making file") + ": " + path, ExitCode::WriteFile));
  }
  return std::nullopt;
}

}  // namespace

TResult<std::string> GrafanaMerge(platform::TPlatform& host, const std::string& assets, const std::string& source) {
  LogEntering(": GF merge");
  // Everything jq reads and writes stays in the assets directory, so a failed filter leaves the
  // earlier dashboard as it was. The dashboard is written once, translated: writing the merged
  // text first would rewrite an unchanged dashboard on every run.
  const std::string input = assets + "/" + kSourceName;
  TRY(ErrorCheck(host.Changes.Write(input, source), T("making file") + ": " + input, ExitCode::WriteFile));
  TRY(UniqueIds(host.Changes, assets, source));
  const std::string script = assets + "/merge.sh";
  TRY(ErrorCheck(platform::MakeFile(host.Changes, script, MergeScript(assets)), T("making file") + ": " + script,
                 ExitCode::WriteFile));
  TRY(ErrorCheck(host.Commands.Query(MergeCommand(script)).second, T("exec") + ": merge", ExitCode::Command));
  std::string merged;
  TRY(ErrorCheck(host.Changes.Read(assets + "/" + kMergedName, merged), T("exec") + ": merge", ExitCode::Command));

  const utils::Error removed = host.Changes.RemoveAll(assets);
  logging::Alert({removed, "debug", T("remove dir") + ": " + assets});
  return merged;
}

}  // namespace grafana
