#include "src/grafana/owner.h"

#include "logging/logger.h"
#include "logging/shell.h"
#include "src/grafana/provisioning.h"
#include "utils/catalog.h"
#include "utils/quote.h"

std::string GrafanaChownCommand(const std::string& dir) { return "chown -R grafana\\: " + ShellQuote(dir); }

void GiveToGrafana(const std::string& dir) {
  const std::string clean = CleanPath(dir);
  if (clean == "/" || clean == ".") {
    tlog::Alert(TlogAlert{std::nullopt, "warn", T("owner not changed") + ": " + dir});
    return;
  }
  tshell::Exec(GrafanaChownCommand(dir));
}
