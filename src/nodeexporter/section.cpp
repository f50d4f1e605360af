// Placeholder until the node exporter section lands.
#include "src/section.h"

void NodeExporterSection(Mode) { LogEntering(": NODE-EXPORTER"); }
