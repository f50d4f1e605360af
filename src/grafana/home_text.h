#pragma once
// The edit of Grafana's home dashboard: the news panel (Grafana's blog feed) goes, the
// dashboard lists before it take the full width. The dashboard is edited as a document:
// every member the edit does not touch stays as it was, in its place.
#include <nlohmann/json.hpp>

#include <string>
#include <string_view>

#include "platform/error.h"

namespace grafana {

using THomeDoc = nlohmann::ordered_json;

// Reads the dashboard. Fails when the text is not JSON, is not an object, or when panels
// is not a list of objects, a panel's type not a string, or a gridPos not an object whose
// h, w, x and y are integers (absent or null members count as not set).
platform::TResult<THomeDoc> ParseHome(std::string_view text);

// Walks the panels: dashboard lists get gridPos h 8, w 24, x 0, y 12 until the first news
// panel, which is removed. Returns whether a news panel was removed.
bool TrimHome(THomeDoc& home);

// The panel of firing alerts, its title set to title, as the first panel of the dashboard
// with every other panel moved down by its height. Fails only when the carried panel is not
// JSON.
platform::TResult<> AddAlertsPanel(THomeDoc& home, const std::string& title);
// Takes out the panel an earlier run added (told by its query) and moves the others back up,
// so that trimming and adding again give the same dashboard.
void RemoveAlertsPanel(THomeDoc& home);

// Compact text on one line, with <, > and & in strings written as \u003c, \u003e, \u0026.
platform::TResult<std::string> DumpHome(const THomeDoc& home);

}  // namespace grafana
