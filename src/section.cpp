#include "src/section.h"

#include "logging/logger.h"
#include "utils/catalog.h"

void LogEntering(const std::string& label) { logging::Alert({std::nullopt, "trace", T("entering to section") + label}); }
