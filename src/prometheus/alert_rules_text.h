#pragma once
// The alerts the tool installs for the hosts it monitors: one rule group, its texts in the
// administrator's language and its names and labels in English.
#include <functional>
#include <string>
#include <vector>

namespace prometheus {

// The rule group's name, as Prometheus reports it.
inline constexpr const char* kRuleGroup = "tavi-monitoring";
// The label every alert of the tool carries, and only they: Alertmanager's routes tell the
// tool's alerts from the administrator's by it.
inline constexpr const char* kOriginLabel = "origin";
inline constexpr const char* kOrigin = "tavi-monitoring";
// The alert that always fires, for a dead-man's switch outside the host.
inline constexpr const char* kWatchdog = "Watchdog";

struct TAlertRule {
  std::string Name;
  std::string Expr;
  std::string For;  // "" for an alert that fires at once
  std::string Severity;  // warning or critical; none for the watchdog
  const char* Summary;  // message ids: Prometheus fills {{ $labels.x }} and {{ $value }} in
  const char* Description;
};

// The rules of the hosts, Prometheus and its notifications.
const std::vector<TAlertRule>& AlertRules();
// The alert that always fires (kWatchdog, severity none): while it arrives, alerting works.
const TAlertRule& WatchdogRule();

// The rule file: every rule of AlertRules, and the watchdog where heartbeat says so (only where
// Alertmanager's routes keep it from every receiver but the heartbeat's), each labelled with
// kOrigin and with its summary and description through translate.
std::string AlertRulesText(const std::function<std::string(const std::string&)>& translate, bool heartbeat);

}  // namespace prometheus
