#include "src/grafana/owner.h"

#include "logging/logger.h"
#include "utils/catalog.h"
#include "utils/path.h"
#include "utils/quote.h"

namespace grafana {

std::string GrafanaChownCommand(const std::string& dir) { return "chown -R grafana\\: " + utils::ShellQuote(dir); }

void GiveToGrafana(platform::TCommands& commands, const std::string& dir) {
  const std::string clean = utils::CleanPath(dir);
  if (clean == "/" || clean == ".") {
    logging::Alert({std::nullopt, "warn", T("owner not changed") + ": " + dir});
    return;
  }
  commands.Action(GrafanaChownCommand(dir));
}

}  // namespace grafana
