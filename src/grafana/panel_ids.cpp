#include "src/grafana/panel_ids.h"

#include <re2/re2.h>

#include <algorithm>
#include <map>
#include <set>
#include <string>

namespace grafana {

namespace {

// Calls visit for every panel of panels and inside them, each before the panels it holds.
template <typename Json, typename Visit>
void EachPanel(Json& panels, const Visit& visit) {
  if (!panels.is_array()) return;
  for (auto& panel : panels) {
    if (!panel.is_object()) continue;
    visit(panel);
    if (auto inner = panel.find("panels"); inner != panel.end()) EachPanel(*inner, visit);
  }
}

template <typename Json>
bool IdOf(const Json& panel, int64_t& id) {
  const auto it = panel.find("id");
  if (it == panel.end() || !it->is_number_integer()) return false;
  id = it->template get<int64_t>();
  return true;
}

// References of a piece to its own panels, renumbered as map says.
void FollowReferences(nlohmann::ordered_json& value, const std::map<int64_t, int64_t>& map) {
  if (value.is_object()) {
    for (auto& [key, member] : value.items()) {
      if ((key == "panelId" || key == "repeatPanelId") && member.is_number_integer()) {
        if (const auto to = map.find(member.get<int64_t>()); to != map.end()) member = to->second;
        continue;
      }
      FollowReferences(member, map);
    }
  } else if (value.is_array()) {
    for (auto& element : value) FollowReferences(element, map);
  } else if (value.is_string()) {
    std::string text = value.get<std::string>();
    if (text.find("Panel=") == std::string::npos) return;
    bool changed = false;
    for (const auto& [from, to] : map) {
      const RE2 link("((?:viewPanel|editPanel)=(?:panel-)?)" + std::to_string(from) + "\\b");
      changed = RE2::GlobalReplace(&text, link, "\\1" + std::to_string(to)) > 0 || changed;
    }
    if (changed) value = text;
  }
}

}  // namespace

std::vector<TRenumbered> MakeCarriedIdsUnique(const nlohmann::json& catalogue,
                                              std::vector<nlohmann::ordered_json>& pieces) {
  std::set<int64_t> taken;
  int64_t highest = 0;
  auto note = [&](int64_t id) { highest = std::max(highest, id); };
  if (catalogue.is_object()) {
    if (const auto panels = catalogue.find("panels"); panels != catalogue.end()) {
      EachPanel(*panels, [&](const nlohmann::json& panel) {
        int64_t id = 0;
        if (IdOf(panel, id)) {
          taken.insert(id);
          note(id);
        }
      });
    }
  }
  // A piece is one panel (with the panels inside it); as an array, it is a list of them.
  auto each = [](nlohmann::ordered_json& piece, const auto& visit) {
    if (piece.is_array()) {
      EachPanel(piece, visit);
    } else if (piece.is_object()) {
      visit(piece);
      if (auto inner = piece.find("panels"); inner != piece.end()) EachPanel(*inner, visit);
    }
  };
  for (auto& piece : pieces) {
    each(piece, [&](const nlohmann::ordered_json& panel) {
      int64_t id = 0;
      if (IdOf(panel, id)) note(id);
    });
  }

  std::vector<TRenumbered> renumbered;
  for (size_t i = 0; i < pieces.size(); ++i) {
    std::map<int64_t, int64_t> map;
    each(pieces[i], [&](nlohmann::ordered_json& panel) {
      int64_t id = 0;
      if (!IdOf(panel, id)) return;
      if (taken.insert(id).second) return;
      const int64_t fresh = ++highest;
      taken.insert(fresh);
      panel["id"] = fresh;
      map.emplace(id, fresh);
      renumbered.push_back({i, id, fresh});
    });
    if (!map.empty()) FollowReferences(pieces[i], map);
  }
  return renumbered;
}

}  // namespace grafana
