#pragma once
// The alerts the tool installs for the hosts it monitors: one rule group, its texts in the
// administrator's language and its names and labels in English.
#include <functional>
#include <string>
#include <vector>

namespace prometheus {

// The rule group's name, as Prometheus reports it.
inline constexpr const char* kRuleGroup = "tavi-monitoring";

struct TAlertRule {
  std::string Name;
  std::string Expr;
  std::string For;  // "" for an alert that fires at once
  std::string Severity;  // warning or critical
  const char* Summary;  // message ids: Prometheus fills {{ $labels.x }} and {{ $value }} in
  const char* Description;
};

const std::vector<TAlertRule>& AlertRules();

// The rule file: every rule of AlertRules, its summary and description through translate.
std::string AlertRulesText(const std::function<std::string(const std::string&)>& translate);

}  // namespace prometheus
