#pragma once
// The runner: the sections the plan selects, one after the other in the table's order.
#include <functional>
#include <string>

#include "platform/platform.h"
#include "platform/error.h"
#include "src/option_checks.h"
#include "src/section.h"

// Called before a section runs, with its name as the table has it.
using TSectionStart = std::function<void(const std::string& name, Mode mode)>;

// Runs every section the plan selects; the first failure ends the walk and is returned.
platform::TResult<> RunGates(const TRunPlan& plan, const std::string& title, platform::TPlatform& host,
                 const TSectionStart& onStart = {});

// Runs one section as the walk does: its entry line, the programs its configure needs, then its
// configure or unconfigure with its settings.
platform::TResult<> RunSection(const TPlannedSection& planned, const std::string& title, platform::TPlatform& host);
