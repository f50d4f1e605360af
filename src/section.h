#pragma once
// What the gates hand to the component sections.
#include <string>

enum class Mode { Configure, Unconfigure };

// Logs the trace line "entering to section" + label.
void LogEntering(const std::string& label);
