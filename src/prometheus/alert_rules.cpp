#include "src/prometheus/alert_rules.h"

#include <fnmatch.h>

#include <sstream>
#include <vector>

#include "logging/logger.h"
#include "src/prometheus/alert_rules_text.h"
#include "src/prometheus/config_text.h"
#include "src/prometheus/paths.h"
#include "utils/catalog.h"
#include "utils/path.h"
#include "utils/quote.h"
#include "utils/text.h"

namespace prometheus {

bool ListsRuleFile(const std::string& config) {
  const std::string dir = utils::ParentDir(kPrometheusConfig);
  for (const std::string& entry : RuleFiles(config).first) {
    const std::string path = entry.starts_with('/') ? entry : dir + "/" + entry;
    if (fnmatch(path.c_str(), kRuleFile, FNM_PATHNAME) == 0) return true;
  }
  return false;
}

TStatus ListRuleFile(const std::string& config, std::string& next) {
  if (ListsRuleFile(config)) {
    next = config;
    return std::nullopt;
  }
  utils::Error err;
  next = InsertRuleFile(config, kRuleFile, err);
  return ErrorCheck(err, T("making file") + ": " + kPrometheusConfig, ExitCode::WriteFile);
}

TStatus PrepareRuleFile(platform::TPlatform& host, TRuleFileState& rules) {
  auto [st, statErr] = host.Changes.Stat(kRuleFile);
  if (statErr || st.Type != platform::Kind::Absent) {
    std::string text;
    TRY(ErrorCheck(statErr ? statErr : host.Changes.Read(kRuleFile, text), T("read file") + ": " + kRuleFile,
                   ExitCode::ReadFile));
    rules.Previous = std::move(text);
  }
  rules.Next = AlertRulesText(T);
  rules.Changed = !rules.Previous || *rules.Previous != rules.Next;
  // Rules in place as they are were checked when they were put there.
  if (!rules.Changed) return std::nullopt;
  const std::string making = T("making file") + ": " + kRuleFile;
  auto [beside, writeErr] = host.Changes.WriteBeside(kRuleFile, rules.Next);
  TRY(ErrorCheck(writeErr, making, ExitCode::WriteFile));
  rules.Beside = beside;
  if (host.Commands.Query("command -v promtool").first.empty()) return std::nullopt;
  auto [report, refused] = host.Commands.Query("promtool check rules " + utils::ShellQuote(beside) + " 2>&1");
  if (refused) {
    return TFailure{ExitCode::Command, T("promtool refused the alert rules") + ": " + kRuleFile, *refused,
                    utils::NonEmptyLines(report)};
  }
  return std::nullopt;
}

TStatus PrepareNoRuleFile(platform::TPlatform& host, TRuleFileState& rules) {
  auto [st, statErr] = host.Changes.Stat(kRuleFile);
  if (!statErr && st.Type == platform::Kind::Absent) return std::nullopt;
  std::string text;
  TRY(ErrorCheck(statErr ? statErr : host.Changes.Read(kRuleFile, text), T("read file") + ": " + kRuleFile,
                 ExitCode::ReadFile));
  rules.Previous = std::move(text);
  rules.Changed = true;
  return std::nullopt;
}

TStatus PlaceRuleFile(platform::TPlatform& host, const TRuleFileState& rules) {
  if (!rules.Changed) return std::nullopt;
  if (rules.Beside.empty()) {
    return ErrorCheck(host.Changes.RemoveAll(kRuleFile), T("remove file") + ": " + kRuleFile, ExitCode::RemoveFile);
  }
  const std::string making = T("making file") + ": " + kRuleFile;
  TRY(ErrorCheck(host.Changes.Replace(rules.Beside, kRuleFile), making, ExitCode::WriteFile));
  // Prometheus reads it as its own user, whatever the umask of the run.
  auto [st, statErr] = host.Changes.Stat(kRuleFile);
  if (!statErr && st.Type == platform::Kind::File && (st.Mode & 07777) != 0644) {
    auto [out, err] = host.Commands.Action("chmod 0644 " + utils::ShellQuote(kRuleFile));
    TRY(ErrorCheck(err, making, ExitCode::WriteFile));
  }
  return std::nullopt;
}


}  // namespace prometheus
