// Placeholder until the branding step lands.
#include "src/grafana/steps.h"
#include "src/section.h"

void GrafanaCustomize(const TGrafanaDirs&, const std::string&) { LogEntering(": GF customize"); }
