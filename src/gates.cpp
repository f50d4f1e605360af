#include "src/gates.h"

#include <optional>

#include "platform/interrupt.h"
#include "src/grafana/section.h"
#include "src/nodeexporter/section.h"
#include "src/prometheus/section.h"
#include "utils/catalog.h"

namespace {

struct TGate {
  const char* Name;
  std::function<platform::TResult<>(Mode)> Section;
};

}  // namespace

platform::TResult<> RunGates(const TRunPlan& plan, const std::string& title, platform::TPlatform& host,
                 const TSectionStart& onStart) {
  const TGate gates[] = {
      {"node-exporter", [&](Mode m) { return nodeexporter::NodeExporterSection(m, host); }},
      {"prometheus", [&](Mode m) { return prometheus::PrometheusSection(m, plan.Scan, host); }},
      {"grafana", [&](Mode m) { return grafana::GrafanaSection(m, title, host); }},
  };
  for (const auto& gate : gates) {
    const std::optional<Mode> mode = plan.Modes.Of(gate.Name);
    if (!mode) continue;
    // An interrupted run starts no further section; the run ends as interrupted.
    if (platform::Interruption()) {
      return platform::Fail({platform::ErrorKind::Interrupted, T("run interrupted, its temporaries removed"), "", ""});
    }
    if (onStart) onStart(gate.Name, *mode);
    TRY(gate.Section(*mode));
  }
  return {};
}
