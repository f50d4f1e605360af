// Placeholder until the Prometheus section lands.
#include "src/section.h"

void PrometheusSection(Mode, const TOptions&) { LogEntering(": PROMETHEUS"); }
