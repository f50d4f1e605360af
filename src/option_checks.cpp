#include "src/option_checks.h"

#include <algorithm>
#include <cctype>
#include <tuple>

#include "src/refusal.h"
#include "utils/catalog.h"
#include "utils/duration.h"
#include "utils/text.h"

using platform::TResult;

namespace {

constexpr char kDefaultWait[] = "10s";
constexpr std::chrono::seconds kNotifyTestWait{60};

constexpr const char* kLogLevels[] = {"error", "warn", "info", "debug", "debugext", "trace", "skip"};

std::string Lower(std::string_view s) {
  std::string out(s);
  std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return out;
}

// The section names a value lists, or nothing when it is no list of names. Blanks around a name
// and empty items ("grafana,") are allowed.
std::optional<std::vector<std::string>> NamedSections(const std::string& value) {
  std::vector<std::string> names;
  size_t start = 0;
  for (;;) {
    const size_t comma = value.find(',', start);
    const std::string item = Lower(utils::TrimBlanks(std::string_view(value).substr(
        start, comma == std::string::npos ? std::string::npos : comma - start)));
    if (!item.empty()) {
      if (!FindSection(item)) return std::nullopt;
      names.push_back(item);
    }
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  if (names.empty()) return std::nullopt;
  return names;
}

bool Holds(const std::vector<std::string>& names, std::string_view name) {
  return std::find(names.begin(), names.end(), name) != names.end();
}

// The value is made only of section letters, in either case.
bool SectionLetters(const std::string& value) {
  return !value.empty() && std::all_of(value.begin(), value.end(), [](unsigned char c) {
    const auto sections = Sections();
    return std::any_of(sections.begin(), sections.end(),
                       [c](const TSectionEntry& section) { return section.Letter == std::tolower(c); });
  });
}

// What -c and -u take, for the refusal: the section names, and all letters as the example.
std::string SelectionForms() {
  std::string names, letters;
  for (const TSectionEntry& section : Sections()) {
    names += (names.empty() ? "" : ", ") + std::string(section.Name);
    letters += section.Letter;
  }
  return Tf("a section name (%s), a comma-separated list of them, or section letters such as %s", names, letters);
}

}  // namespace

std::optional<Mode> TSectionModes::Of(std::string_view name) const {
  for (const auto& [section, mode] : Selected) {
    if (section->Name == name) return mode;
  }
  return std::nullopt;
}

const TPlannedSection* TRunPlan::Find(std::string_view name) const {
  for (const TPlannedSection& planned : Sections) {
    if (planned.Entry->Name == name) return &planned;
  }
  return nullptr;
}

std::optional<std::string> LogLevelName(const std::string& value) {
  const std::string name = Lower(value);
  for (const char* level : kLogLevels) {
    if (name == level) return name;
  }
  return std::nullopt;
}

std::string LogLevelList() {
  std::string list;
  for (const char* level : kLogLevels) list += (list.empty() ? "" : ", ") + std::string(level);
  return list;
}

TResult<std::vector<std::string>> SelectedSections(const std::string& option, const std::string& value) {
  if (value.empty()) return std::vector<std::string>{};
  if (auto named = NamedSections(value)) return std::move(*named);
  if (!SectionLetters(value)) return Refused(T("not a section selection"), "-" + option, value, SelectionForms());
  std::vector<std::string> names;
  for (const TSectionEntry& section : Sections()) {
    const char upper = static_cast<char>(std::toupper(static_cast<unsigned char>(section.Letter)));
    if (value.find(section.Letter) != std::string::npos || value.find(upper) != std::string::npos) {
      names.emplace_back(section.Name);
    }
  }
  return names;
}

TResult<TSectionModes> CheckSectionModes(const std::string& configure, const std::string& unconfigure) {
  TRY_VALUE(const std::vector<std::string> configured, SelectedSections("c", configure));
  TRY_VALUE(const std::vector<std::string> unconfigured, SelectedSections("u", unconfigure));
  TSectionModes modes;
  for (const TSectionEntry& section : Sections()) {
    if (Holds(configured, section.Name)) {
      modes.Selected.emplace_back(&section, Mode::Configure);
    } else if (Holds(unconfigured, section.Name)) {
      modes.Selected.emplace_back(&section, Mode::Unconfigure);
    }
  }
  return modes;
}

TResult<> CheckStatusOptions(const TOptions& options) {
  if (options.Output != "text" && options.Output != "json")
    return Refused(T("not a report form"), "-o", options.Output, T("text or json"));
  if (!options.Status) {
    if (options.Output != "text") return Refused(T("goes only with -status"), "-o", options.Output);
    return {};
  }
  for (auto [name, value] : {std::pair{"-c", &options.Configure}, std::pair{"-u", &options.Unconfigure}})
    if (!value->empty()) return Refused(T("not with -status, which changes nothing"), name, *value);
  if (options.Diff) return Refused(T("not with -status, which changes nothing"), "-diff", "true");
  if (options.NotifyTest) return Refused(T("not with -status"), "-notify-test", "true");
  for (const TSectionEntry& section : Sections()) {
    if (section.CheckUnusedOptions) TRY(section.CheckUnusedOptions(options));
    if (section.CheckStatusOptions) TRY(section.CheckStatusOptions(options));
  }
  return {};
}

TResult<std::chrono::milliseconds> CheckNotifyTestOptions(const TOptions& options) {
  for (auto [name, value] : {std::pair{"-c", &options.Configure}, std::pair{"-u", &options.Unconfigure}})
    if (!value->empty()) return Refused(T("not with -notify-test, which changes nothing"), name, *value);
  if (options.Diff) return Refused(T("not with -notify-test, which changes nothing"), "-diff", "true");
  if (options.Status) return Refused(T("not with -status"), "-notify-test", "true");
  if (options.Output != "text") return Refused(T("goes only with -status"), "-o", options.Output);
  if (!LogLevelName(options.LogLevel))
    return Refused(T("not a log level"), "-ll", options.LogLevel, T("one of") + ": " + LogLevelList());
  for (const TSectionEntry& section : Sections()) {
    if (section.CheckUnusedOptions) TRY(section.CheckUnusedOptions(options));
  }
  if (options.Wait.empty()) return std::chrono::milliseconds(kNotifyTestWait);
  const auto wait = utils::ParseDuration(options.Wait);
  if (!wait) return Refused(T("not a length of time"), "-wait", options.Wait, T("such as 10s or 500ms"));
  return *wait;
}

TResult<TRunPlan> CheckOptions(const TOptions& options, platform::TDisk& disk) {
  TRY(CheckStatusOptions(options));
  TRunPlan plan;
  plan.Diff = options.Diff;
  const std::optional<std::string> level = LogLevelName(options.LogLevel);
  if (!level) return Refused(T("not a log level"), "-ll", options.LogLevel, T("one of") + ": " + LogLevelList());
  plan.LogLevel = *level;
  const std::string wait = options.Wait.empty() ? kDefaultWait : options.Wait;
  for (auto [name, text, length] : {std::tuple{"wait", &wait, &plan.Timing.Timeout},
                                    std::tuple{"settle", &options.Settle, &plan.Timing.Settle},
                                    std::tuple{"lock-wait", &options.LockWait, &plan.LockWait}}) {
    const auto parsed = utils::ParseDuration(*text);
    if (!parsed) return Refused(T("not a length of time"), std::string("-") + name, *text, T("such as 10s or 500ms"));
    *length = *parsed;
  }
  TRY_VALUE(const TSectionModes modes, CheckSectionModes(options.Configure, options.Unconfigure));
  // An option that goes only with a section's configure is refused where the run does not
  // configure it.
  for (const TSectionEntry& section : Sections()) {
    if (section.CheckUnusedOptions && modes.Of(section.Name) != Mode::Configure) TRY(section.CheckUnusedOptions(options));
  }
  // A section's own options are its own to check; a bad one ends the run before any section
  // has changed anything.
  for (const auto& [section, mode] : modes.Selected) {
    TPlannedSection& planned = plan.Sections.emplace_back(TPlannedSection{section, mode, {}});
    if (section->CheckOptions) {
      TRY_VALUE(planned.Settings, section->CheckOptions(options, mode, disk));
    }
  }
  return plan;
}
