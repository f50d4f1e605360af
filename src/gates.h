#pragma once
// The three component gates, run in the fixed order node exporter, Prometheus, Grafana.
#include <functional>
#include <optional>
#include <string>

#include "platform/platform.h"
#include "src/error_check.h"
#include "src/section.h"

// Called before a section runs, with its name ("node-exporter", "prometheus", "grafana").
using TSectionStart = std::function<void(const std::string& name, Mode mode)>;

// Whether a -c or -u value selects the section called name. A value that is, ignoring case, one
// of the names or a comma-separated list of them selects exactly the sections it names; any
// other value selects every section whose first letter it holds anywhere (n, p, g).
bool Selects(const std::string& value, const std::string& name);

// A -c or -u value with a comma is meant as a list of section names: one that names something
// else is an error (exit 2), never read by the letter rule, which would select sections it
// does not name. option is the option's name for the message.
TStatus CheckSectionList(const std::string& option, const std::string& value);

// The mode in which the section called name runs, or nothing when it does not run.
std::optional<Mode> SelectedMode(const TOptions& options, const std::string& name);

// Runs every selected section; the first failure ends the walk and is returned.
TStatus RunGates(const TOptions& options, const std::string& title, platform::TPlatform& host,
                 const TSectionStart& onStart = {});
