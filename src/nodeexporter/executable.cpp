#include "src/nodeexporter/executable.h"

#include "logging/logger.h"
#include "src/nodeexporter/paths.h"
#include "utils/catalog.h"

namespace nodeexporter {

std::string FindExecutable(platform::TCommands& commands, const std::string& unitName) {
  const std::string program = unitName.substr(0, unitName.rfind(".service"));
  // Only the output counts: a failed lookup prints nothing and takes the fallback.
  const std::string path = commands.Query("command -v " + program).first;
  if (path.empty()) return std::string(kFallbackExecutable);
  logging::Alert({std::nullopt, "debug", T("found") + " " + program + ": " + path});
  return path;
}

}  // namespace nodeexporter
