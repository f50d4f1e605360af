#pragma once
// The line with which a section tells, at level info, what it did: "label: value" pairs after
// the section's name, so that no language needs plural forms for it.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

// Translated label and its value, in the order they are shown.
using TSummaryItems = std::vector<std::pair<std::string, std::string>>;

// "section: label: value, label: value".
std::string SummaryLine(const std::string& section, const TSummaryItems& items);
void LogSummary(const std::string& section, const TSummaryItems& items);

// What a section did to its units, in order: enable, disable, start, stop, reload or restart.
class TUnitsDone {
 public:
  // Any other verb (none: "") notes nothing.
  void Note(const std::string& verb, const std::string& unit);
  // The changes on disk, then the units by what was done to them, or that none was touched.
  TSummaryItems Items(uint64_t changes) const;
  // (verb, unit) in the order they were done.
  const std::vector<std::pair<std::string, std::string>>& Actions() const { return actions_; }

 private:
  std::vector<std::pair<std::string, std::string>> actions_;
};
