#pragma once
// Prometheus's own tools: promtool and Alertmanager's amtool, their commands, and their checks
// of the files the section writes or relies on. Each check gives the tool's own words (its
// error output joins its output): they tell the administrator what to mend.
#include <string>

#include "platform/command.h"
#include "src/staged_files.h"

namespace prometheus {

namespace promtool {
platform::TCommand CheckConfig(const std::string& path);  // promtool check config PATH
platform::TCommand CheckRules(const std::string& path);   // promtool check rules PATH
}  // namespace promtool

namespace amtool {
platform::TCommand CheckConfig(const std::string& path);  // amtool check-config PATH
}  // namespace amtool

// The server's configuration, checked by promtool; without promtool a warning says it is not.
TFileCheck ConfigCheck();
// The tool's alert rules, checked by promtool where it is installed.
TFileCheck RulesCheck();
// Alertmanager's configuration, checked by amtool; without amtool a warning says it is not.
TFileCheck AlertmanagerCheck();

}  // namespace prometheus
