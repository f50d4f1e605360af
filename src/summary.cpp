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

namespace {

// The verbs by the label the summary gives them, in the order it shows them.
struct TVerbLabel {
  const char* Verb;
  std::string Label;
};

// Translated at each use: the language is chosen at start-up.
std::vector<TVerbLabel> VerbLabels() {
  return {{"enable", T("enabled")},     {"start", T("started")},     {"reload", T("reloaded")},
          {"restart", T("restarted")}, {"disable", T("disabled")}, {"stop", T("stopped")}};
}

}  // namespace

void TUnitsDone::Note(const std::string& verb, const std::string& unit) {
  for (const TVerbLabel& known : VerbLabels()) {
    if (verb == known.Verb) actions_.emplace_back(verb, unit);
  }
}

TSummaryItems TUnitsDone::Items(uint64_t changes) const {
  TSummaryItems items = {{T("changes on disk"), std::to_string(changes)}};
  for (const TVerbLabel& known : VerbLabels()) {
    std::vector<std::string> units;
    for (const auto& [verb, unit] : actions_) {
      if (verb == known.Verb) units.push_back(unit);
    }
    if (!units.empty()) items.emplace_back(known.Label, Joined(units));
  }
  if (items.size() == 1) items.emplace_back(T("units"), T("left as they were"));
  return items;
}
