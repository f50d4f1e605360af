#include "src/summary.h"

#include "logging/logger.h"
#include "utils/catalog.h"

namespace {

std::string Joined(const std::vector<std::string>& names) {
  std::string all;
  for (const std::string& name : names) all += (all.empty() ? "" : ", ") + name;
  return all;
}

}  // namespace

std::string SummaryLine(const std::string& section, const TSummaryItems& items) {
  std::string line = section + ": ";
  for (size_t i = 0; i < items.size(); ++i) line += (i ? ", " : "") + items[i].first + ": " + items[i].second;
  return line;
}

void LogSummary(const std::string& section, const TSummaryItems& items) {
  logging::Alert({std::nullopt, "info", SummaryLine(section, items)});
}

void TUnitsDone::Note(const std::string& verb, const std::string& unit) {
  if (verb == "start") started_.push_back(unit);
  if (verb == "reload") reloaded_.push_back(unit);
  if (verb == "restart") restarted_.push_back(unit);
}

TSummaryItems TUnitsDone::Items(uint64_t changes) const {
  TSummaryItems items = {{T("changes on disk"), std::to_string(changes)}};
  if (!started_.empty()) items.emplace_back(T("started"), Joined(started_));
  if (!reloaded_.empty()) items.emplace_back(T("reloaded"), Joined(reloaded_));
  if (!restarted_.empty()) items.emplace_back(T("restarted"), Joined(restarted_));
  if (items.size() == 1) items.emplace_back(T("units"), T("left as they were"));
  return items;
}
