#include "src/nodeexporter/executable.h"

#include "logging/logger.h"
#include "logging/shell.h"
#include "src/nodeexporter/settings.h"
#include "utils/catalog.h"

namespace nodeexporter {

std::string FindExecutable() {
  // Only the output counts: a failed lookup prints nothing and takes the fallback.
  const auto [path, err] = tshell::Exec("command -v node-exporter");
  (void)err;
  if (path.empty()) return std::string(kFallbackExecutable);
  tlog::Alert(TlogAlert{std::nullopt, "debug", T("found") + " node-exporter: " + path});
  return path;
}

}  // namespace nodeexporter
