#include "src/status/render.h"

namespace status {

namespace {

using nlohmann::json;

// The document of report (const, or one to take apart), each check's details taken by take.
template <typename TReportOf, typename TTake>
std::string Render(TReportOf& report, TTake take) {
  const TCounts counts = Count(report);
  json doc = {
      {"schema", 1},
      {"state", StateName(Worst(report))},
      {"counts", {{"ok", counts.Ok}, {"warn", counts.Warn}, {"fail", counts.Fail}, {"skip", counts.Skip}}},
      {"sections", json::array()},
  };
  for (auto& section : report.Sections) {
    json checks = json::array();
    for (auto& check : section.Checks) {
      json item = take(check);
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
  std::string text = doc.dump(2, ' ', false, json::error_handler_t::replace);
  text += '\n';
  return text;
}

}  // namespace

std::string RenderJson(const TReport& report) {
  return Render(report, [](const TCheck& check) { return check.Details; });
}

std::string RenderJson(TReport&& report) {
  // The report is ours to take apart: its details, the largest part of it, are not copied.
  return Render(report, [](TCheck& check) { return std::move(check.Details); });
}

}  // namespace status
