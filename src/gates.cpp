#include "src/gates.h"

#include <re2/re2.h>

#include "src/grafana/section.h"
#include "src/nodeexporter/section.h"
#include "src/prometheus/section.h"
#include "utils/catalog.h"

namespace {

struct TGate {
  const char* Pattern;
  const char* Name;
  const char* CompileMessage;  // message id of a pattern that does not compile
  std::function<TStatus(Mode)> Section;
};

}  // namespace

TStatus RunGates(const TOptions& options, const std::string& title, platform::TPlatform& host,
                 const TSectionStart& onStart) {
  const TGate gates[] = {
      {"[nN].*", "node-exporter", N_("matched Inst node-exporter"),
       [&](Mode m) { return nodeexporter::NodeExporterSection(m, host); }},
      {"[pP].*", "prometheus", N_("matched Inst prometheus"),
       [&](Mode m) { return prometheus::PrometheusSection(m, options, host); }},
      {"[gG].*", "grafana", N_("matched Inst grafana"),
       [&](Mode m) { return grafana::GrafanaSection(m, title, host); }},
  };
  for (const auto& gate : gates) {
    // Unanchored search: a value selects every component whose letter it holds anywhere.
    // A pattern that does not compile fails at the first of the gate's two searches.
    RE2 re(gate.Pattern, RE2::Quiet);
    const utils::Error compileErr = re.ok() ? utils::Error{} : utils::Error{re.error()};
    TRY(ErrorCheck(compileErr, T(gate.CompileMessage), ExitCode::Regex));
    const bool configure = RE2::PartialMatch(options.Configure, re);
    const bool unconfigure = RE2::PartialMatch(options.Unconfigure, re);
    if (!configure && !unconfigure) continue;
    const Mode mode = configure ? Mode::Configure : Mode::Unconfigure;
    if (onStart) onStart(gate.Name, mode);
    TRY(gate.Section(mode));
  }
  return std::nullopt;
}
