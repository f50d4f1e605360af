#pragma once
// What -status found: sections of checks, each with a state, a short text, lines to show below
// it (down targets, firing alerts) and details for the JSON form.
#include <nlohmann/json.hpp>

#include <string>
#include <vector>

namespace status {

// In rising order of badness: a report is as bad as its worst check.
enum class CheckState { Skip, Ok, Warn, Fail };

// "ok", "warn", "fail", "skip": the JSON form, and the catalogue id of the terminal mark.
const char* StateName(CheckState state);

struct TCheck {
  std::string Id;    // stable, for scripts: "unit", "targets", "dashboard_detailed"
  CheckState State = CheckState::Ok;
  std::string Text;  // translated
  std::vector<std::string> Lines = {};  // shown below the check on a terminal, translated
  nlohmann::json Details = nlohmann::json::object();  // more fields of the check's JSON object
  size_t MoreLines = 0;  // lines beyond those kept (AddLine), counted only
};

// At most this many lines are kept below one check (and shown); the rest are counted.
inline constexpr size_t kLinesShown = 20;

// Adds line below check, or counts it where kLinesShown are there.
void AddLine(TCheck& check, std::string line);

struct TSection {
  std::string Id;     // the section's name, as the table of sections has it
  std::string Title;  // translated
  bool Installed = true;
  std::vector<TCheck> Checks = {};
};

struct TReport {
  std::vector<TSection> Sections;
};

struct TCounts {
  int Ok = 0, Warn = 0, Fail = 0, Skip = 0;
};
TCounts Count(const TReport& report);
CheckState Worst(const TReport& report);
CheckState Worst(const TSection& section);

}  // namespace status
