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

// The units a section started, reloaded or restarted, as BringUp tells its verb.
class TUnitsDone {
 public:
  // A verb other than start, reload and restart (none: "") notes nothing.
  void Note(const std::string& verb, const std::string& unit);
  // The changes on disk, then the units by what was done to them, or that none was touched.
  TSummaryItems Items(uint64_t changes) const;

 private:
  std::vector<std::string> started_, reloaded_, restarted_;
};
