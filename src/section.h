#pragma once
// What the gates hand to the component sections.
#include <cstdint>
#include <string>
#include <vector>

enum class Mode { Configure, Unconfigure };

// Where the Prometheus section looks for nodes: the scan targets, checked, in order, and the
// port of the node exporters.
struct TScanPlan {
  std::vector<std::string> Targets;
  uint16_t Port = 9100;
};

// Logs the trace line "entering to section" + label.
void LogEntering(const std::string& label);
