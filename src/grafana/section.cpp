// Placeholder until the Grafana section lands.
#include "src/section.h"

void GrafanaSection(Mode, const std::string&) { LogEntering(": GRAFANA"); }
