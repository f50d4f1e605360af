#include "src/status/report.h"

#include <algorithm>

namespace status {

const char* StateName(CheckState state) {
  switch (state) {
    case CheckState::Ok: return "ok";
    case CheckState::Warn: return "warn";
    case CheckState::Fail: return "fail";
    case CheckState::Skip: break;
  }
  return "skip";
}

void AddLine(TCheck& check, std::string line) {
  if (check.Lines.size() < kLinesShown) {
    check.Lines.push_back(std::move(line));
  } else {
    ++check.MoreLines;
  }
}

TCounts Count(const TReport& report) {
  TCounts counts;
  for (const TSection& section : report.Sections) {
    for (const TCheck& check : section.Checks) {
      switch (check.State) {
        case CheckState::Ok: ++counts.Ok; break;
        case CheckState::Warn: ++counts.Warn; break;
        case CheckState::Fail: ++counts.Fail; break;
        case CheckState::Skip: ++counts.Skip; break;
      }
    }
  }
  return counts;
}

CheckState Worst(const TSection& section) {
  CheckState worst = CheckState::Skip;
  for (const TCheck& check : section.Checks) worst = std::max(worst, check.State);
  return worst;
}

CheckState Worst(const TReport& report) {
  CheckState worst = CheckState::Skip;
  for (const TSection& section : report.Sections) worst = std::max(worst, Worst(section));
  return worst;
}

}  // namespace status
