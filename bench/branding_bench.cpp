// Runs the web branding step alone against a Grafana home directory, for bench/branding.sh.
// Usage: branding_bench GRAFANA_HOME [LOGLEVEL]
#include <cstdio>
#include <string>

#include "logging/logger.h"
#include "src/grafana/steps.h"
#include "utils/catalog.h"

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s GRAFANA_HOME [LOGLEVEL]\n", argv[0]);
    return 2;
  }
  catalog::Setup("/usr/share/locale", "", "tavi-monitoring");
  static TlogInit settings;
  settings.Verbose = true;
  settings.LogLevel = argc > 2 ? argv[2] : "info";
  tlog::New(settings);
  GrafanaCustomize(TGrafanaDirs{"", argv[1], ""}, "Monitoring System Tavi");
  return 0;
}
