#include "src/grafana/home_text.h"

#include <cstdint>
#include <limits>

#include "home_alerts_panel.h"

namespace grafana {
namespace {

bool IsSet(const THomeDoc& object, const char* key) {
  const auto it = object.find(key);
  return it != object.end() && !it->is_null();
}

bool IsInt(const THomeDoc& v) {
  if (v.is_number_integer() && !v.is_number_unsigned()) return true;
  return v.is_number_unsigned() && v.get<std::uint64_t>() <= std::uint64_t(std::numeric_limits<std::int64_t>::max());
}

std::unexpected<platform::TError> NotJson(std::string why) {
  return platform::Fail(platform::ErrorKind::JsonDecode, std::move(why));
}

platform::TResult<> CheckPanel(const THomeDoc& panel, size_t index) {
  const std::string where = "panels[" + std::to_string(index) + "]";
  if (!panel.is_object()) return NotJson(where + " is not an object");
  if (IsSet(panel, "type") && !panel["type"].is_string()) return NotJson(where + ".type is not a string");
  if (!IsSet(panel, "gridPos")) return {};
  const THomeDoc& grid = panel["gridPos"];
  if (!grid.is_object()) return NotJson(where + ".gridPos is not an object");
  for (const char* key : {"h", "w", "x", "y"}) {
    if (IsSet(grid, key) && !IsInt(grid[key])) return NotJson(where + ".gridPos." + key + " is not an integer");
  }
  return {};
}

// Full width below the welcome banner. Members that are 0 are left out (so no x); members
// of the old position other than h, w, x and y stay after these.
void PlaceDashList(THomeDoc& panel) {
  THomeDoc grid = THomeDoc::object();
  grid["h"] = 8;
  grid["w"] = 24;
  grid["y"] = 12;
  const auto old = panel.find("gridPos");
  if (old != panel.end() && old->is_object()) {
    for (const auto& [key, value] : old->items()) {
      if (key != "h" && key != "w" && key != "x" && key != "y") grid[key] = value;
    }
  }
  panel["gridPos"] = std::move(grid);
}

std::string PanelType(const THomeDoc& panel) {
  const auto it = panel.find("type");
  return it != panel.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// The query that tells the alerts panel from the administrator's panels.
std::string PanelQuery(const THomeDoc& panel) {
  const auto targets = panel.find("targets");
  if (targets == panel.end() || !targets->is_array() || targets->empty() || !(*targets)[0].is_object()) return "";
  const auto expr = (*targets)[0].find("expr");
  return expr != (*targets)[0].end() && expr->is_string() ? expr->get<std::string>() : "";
}

// Moves a panel down by rows (up where rows is negative, never above the top).
void MoveDown(THomeDoc& panel, long rows) {
  auto grid = panel.find("gridPos");
  if (grid == panel.end() || !grid->is_object()) return;
  const long y = grid->contains("y") && (*grid)["y"].is_number_integer() ? (*grid)["y"].get<long>() : 0;
  (*grid)["y"] = std::max(0L, y + rows);
}

}  // namespace

namespace {

platform::TResult<THomeDoc> CarriedPanel() {
  try {
    return THomeDoc::parse(kFiringAlertsPanel);
  } catch (const THomeDoc::parse_error& e) {
    return NotJson(e.what());
  }
}

long Height(const THomeDoc& panel) { return panel["gridPos"]["h"].get<long>(); }

}  // namespace

platform::TResult<> AddAlertsPanel(THomeDoc& home, const std::string& title) {
  TRY_VALUE(THomeDoc panel, CarriedPanel());
  panel["title"] = title;
  if (!home.contains("panels") || !home["panels"].is_array()) home["panels"] = THomeDoc::array();
  THomeDoc& panels = home["panels"];
  for (auto& other : panels) {
    if (other.is_object()) MoveDown(other, Height(panel));
  }
  panels.insert(panels.begin(), std::move(panel));
  return {};
}

void RemoveAlertsPanel(THomeDoc& home) {
  const auto carried = CarriedPanel();
  const auto it = home.find("panels");
  if (!carried || it == home.end() || !it->is_array()) return;
  const THomeDoc& panel = *carried;
  THomeDoc& panels = *it;
  for (size_t i = 0; i < panels.size(); ++i) {
    if (panels[i].is_object() && PanelQuery(panels[i]) == PanelQuery(panel)) {
      panels.erase(i);
      for (auto& other : panels) {
        if (other.is_object()) MoveDown(other, -Height(panel));
      }
      return;
    }
  }
}

platform::TResult<THomeDoc> ParseHome(std::string_view text) {
  THomeDoc home;
  try {
    home = THomeDoc::parse(text);
  } catch (const THomeDoc::parse_error& e) {
    return NotJson(e.what());
  }
  if (!home.is_object()) return NotJson("the dashboard is not a JSON object");
  if (!IsSet(home, "panels")) return home;
  const THomeDoc& panels = home["panels"];
  if (!panels.is_array()) return NotJson("panels is not a list");
  for (size_t i = 0; i < panels.size(); ++i) TRY(CheckPanel(panels[i], i));
  return home;
}

bool TrimHome(THomeDoc& home) {
  const auto it = home.find("panels");
  if (it == home.end() || !it->is_array()) return false;
  THomeDoc& panels = *it;
  for (size_t i = 0; i < panels.size(); ++i) {
    const std::string type = PanelType(panels[i]);
    if (type == "news") {
      panels.erase(i);
      return true;
    }
    if (type == "dashlist") PlaceDashList(panels[i]);
  }
  return false;
}

platform::TResult<std::string> DumpHome(const THomeDoc& home) {
  std::string compact;
  try {
    compact = home.dump();
  } catch (const THomeDoc::type_error& e) {
    return platform::Fail(platform::ErrorKind::JsonEncode, e.what());
  }
  // Outside strings compact JSON holds none of these characters, so every one is in a string.
  std::string out;
  out.reserve(compact.size());
  for (char c : compact) {
    switch (c) {
      case '<': out += "\\u003c"; break;
      case '>': out += "\\u003e"; break;
      case '&': out += "\\u0026"; break;
      default: out += c;
    }
  }
  return out;
}

}  // namespace grafana
