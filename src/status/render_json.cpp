#include "src/status/render.h"

namespace status {

std::string RenderJson(const TReport& report) {
  using nlohmann::json;
  const TCounts counts = Count(report);
  json doc = {
      {"schema", 1},
      {"state", StateName(Worst(report))},
      {"counts", {{"ok", counts.Ok}, {"warn", counts.Warn}, {"fail", counts.Fail}, {"skip", counts.Skip}}},
      {"sections", json::array()},
  };
  for (const TSection& section : report.Sections) {
    json checks = json::array();
    for (const TCheck& check : section.Checks) {
      json item = check.Details;
      item["id"] = check.Id;
      item["state"] = StateName(check.State);
      item["text"] = check.Text;
      checks.push_back(std::move(item));
    }
    doc["sections"].push_back({{"id", section.Id},
                               {"title", section.Title},
                               {"installed", section.Installed},
                               {"state", StateName(Worst(section))},
                               {"checks", std::move(checks)}});
  }
  // Texts come from services and files: anything that is not UTF-8 is replaced, never fatal.
  return doc.dump(2, ' ', false, json::error_handler_t::replace) + "\n";
}

}  // namespace status
