#include "src/nodeexporter/executable.h"

#include "logging/logger.h"
#include "src/nodeexporter/paths.h"
#include "utils/catalog.h"

namespace nodeexporter {

std::string FindExecutable(platform::TCommands& commands, const std::string& unitName) {
  const std::string program = unitName.substr(0, unitName.rfind(".service"));
  const std::optional<std::string> path = commands.FindProgram(program);
  if (!path) return std::string(kFallbackExecutable);
  logging::Alert({std::nullopt, "debug", T("found") + " " + program + ": " + *path});
  return *path;
}

}  // namespace nodeexporter
