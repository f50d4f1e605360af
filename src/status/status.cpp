#include "src/status/status.h"

#include "src/exit_codes.h"
#include "src/sections.h"
#include "utils/duration.h"

namespace status {

TReport CheckStack(TStatusHost& host, const TOptions& options) {
  TReport report;
  for (const TSectionEntry& section : Sections()) report.Sections.push_back(section.Health(host, options));
  return report;
}

int StatusExit(const TReport& report) {
  switch (Worst(report)) {
    case CheckState::Fail: return static_cast<int>(ExitCode::StatusFail);
    case CheckState::Warn: return static_cast<int>(ExitCode::StatusWarn);
    default: return static_cast<int>(ExitCode::Ok);
  }
}

std::optional<platform::THttpLimits> LimitsFrom(const char* value) {
  platform::THttpLimits limits;
  if (!value) return limits;
  const std::string text(value);
  const size_t comma = text.find(',');
  if (comma == std::string::npos) return std::nullopt;
  const auto connect = utils::ParseDuration(text.substr(0, comma));
  const auto total = utils::ParseDuration(text.substr(comma + 1));
  if (!connect || !total || connect->count() <= 0 || total->count() <= 0) return std::nullopt;
  limits.Connect = *connect;
  limits.Total = *total;
  return limits;
}

}  // namespace status
