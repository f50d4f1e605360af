#include "src/gates.h"

#include <re2/re2.h>

#include <functional>

#include "src/errorCheck/errorCheck.h"
#include "utils/catalog.h"

namespace {

struct TGate {
  const char* pattern;
  const char* name;  // as it stands in the gate's error messages
  std::function<void(Mode)> section;
};

// Unanchored search: a value selects every component whose letter it holds anywhere.
bool Selects(const RE2& re, const std::string& value, const std::string& message) {
  ErrorCheck(re.ok() ? Error{} : Error{re.error()}, T(message), 15);
  return RE2::PartialMatch(value, re);
}

}  // namespace

void RunGates(const TOptions& options, const std::string& title) {
  const TGate gates[] = {
      {"[nN].*", "node-exporter", [](Mode m) { NodeExporterSection(m); }},
      {"[pP].*", "prometheus", [&](Mode m) { PrometheusSection(m, options); }},
      {"[gG].*", "grafana", [&](Mode m) { GrafanaSection(m, title); }},
  };
  for (const auto& gate : gates) {
    RE2 re(gate.pattern, RE2::Quiet);
    bool configure = Selects(re, options.Configure, std::string("matched Inst ") + gate.name);
    bool unconfigure = Selects(re, options.Unconfigure, std::string("matched Uinst ") + gate.name);
    if (configure || unconfigure) gate.section(configure ? Mode::Configure : Mode::Unconfigure);
  }
}
