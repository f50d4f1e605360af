#pragma once
// Panel ids of the detailed dashboard. The carried panels come with fixed ids, and some of them
// stand on panels of the catalogue dashboard too (in its collapsed rows); Grafana before 10 does
// not make ids unique when it loads a dashboard, and "Edit", "View" and panel links then reach
// the wrong panel.
#include <cstdint>
#include <vector>

#include <nlohmann/json.hpp>

namespace grafana {

struct TRenumbered {
  size_t Piece;  // which carried piece
  int64_t From;
  int64_t To;
};

// Gives each carried panel whose id is taken (by the catalogue, anywhere, or by a carried panel
// before it) the next free id above the highest id of the merged dashboard, in panel order: the
// pieces in the order the merge places them, each panel before the panels inside it. The
// catalogue's ids stay, since bookmarks and links name them. A piece's references to its own
// renumbered panels follow: "panelId" members and viewPanel= or editPanel= in its texts.
// Returns what was renumbered, in order.
std::vector<TRenumbered> MakeCarriedIdsUnique(const nlohmann::json& catalogue,
                                              std::vector<nlohmann::ordered_json>& pieces);

}  // namespace grafana
