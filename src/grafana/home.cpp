// Placeholder until the home dashboard edit lands.
#include "src/grafana/steps.h"
#include "src/section.h"

void GrafanaHomeEdit(const TGrafanaDirs&) { LogEntering(": GF Latest from the blog remove"); }
