#include "src/nodeexporter/executable.h"

#include "logging/logger.h"
#include "src/nodeexporter/settings.h"
#include "utils/catalog.h"

namespace nodeexporter {

std::string FindExecutable(platform::TCommands& commands) {
  // Only the output counts: a failed lookup prints nothing and takes the fallback.
  const std::string path = commands.Query("command -v node-exporter").first;
  if (path.empty()) return std::string(kFallbackExecutable);
  logging::Alert({std::nullopt, "debug", T("found") + " node-exporter: " + path});
  return path;
}

}  // namespace nodeexporter
