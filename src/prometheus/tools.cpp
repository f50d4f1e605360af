#include "src/prometheus/tools.h"

#include "utils/catalog.h"

namespace prometheus {

namespace promtool {

platform::TCommand CheckConfig(const std::string& path) { return {{"promtool", "check", "config", path}, true}; }

platform::TCommand CheckRules(const std::string& path) { return {{"promtool", "check", "rules", path}, true}; }

}  // namespace promtool

namespace amtool {

platform::TCommand CheckConfig(const std::string& path) { return {{"amtool", "check-config", path}, true}; }

}  // namespace amtool

TFileCheck ConfigCheck() {
  return {"promtool", promtool::CheckConfig, T("promtool refused the configuration"),
          T("promtool is not installed: the configuration is not checked")};
}

TFileCheck RulesCheck() { return {"promtool", promtool::CheckRules, T("promtool refused the alert rules")}; }

TFileCheck AlertmanagerCheck() {
  return {"amtool", amtool::CheckConfig, T("amtool refused the Alertmanager configuration"),
          T("amtool is not installed: the Alertmanager configuration is not checked")};
}

}  // namespace prometheus
