// Runs the web branding step alone against a Grafana home directory, for bench/branding.sh.
// Usage: branding_bench GRAFANA_HOME [LOGLEVEL]
#include <cstdio>
#include <string>

#include "logging/logger.h"
#include "platform/commands.h"
#include "platform/http_curl.h"
#include "platform/real_disk.h"
#include "src/exit_codes.h"
#include "src/grafana/branding.h"
#include "utils/catalog.h"

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s GRAFANA_HOME [LOGLEVEL]\n", argv[0]);
    return 2;
  }
  utils::SetupCatalog("/usr/share/locale", "", "tavi-monitoring");
  static logging::TLogSettings settings;
  settings.Verbose = true;
  settings.LogLevel = argc > 2 ? argv[2] : "info";
  logging::New(settings);
  platform::TRealDisk disk;
  platform::TChangeSet changes(disk);
  platform::TRealCommands commands;
  platform::TCurlHttp http;
  platform::TPlatform host{changes, commands, http};
  const platform::TResult<> branded =
      grafana::GrafanaBranding(host, grafana::TGrafanaDirs{"", argv[1], ""}, "Monitoring System Tavi");
  if (!branded) std::fprintf(stderr, "%s\n", branded.error().Text().c_str());
  return branded ? 0 : static_cast<int>(ExitCodeOf(branded.error().Kind));
}
