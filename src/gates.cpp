#include "src/gates.h"

#include <re2/re2.h>

#include <algorithm>
#include <cctype>
#include <vector>

#include "platform/interrupt.h"
#include "src/grafana/section.h"
#include "src/nodeexporter/section.h"
#include "src/prometheus/section.h"
#include "utils/catalog.h"
#include "utils/quote.h"
#include "utils/text.h"

namespace {

constexpr const char* kSectionNames[] = {"node-exporter", "prometheus", "grafana"};

// The letter pattern of the section called name.
const char* LetterPattern(const std::string& name) {
  if (name == "node-exporter") return "[nN].*";
  if (name == "prometheus") return "[pP].*";
  return "[gG].*";
}

std::string Lower(std::string_view s) {
  std::string out(s);
  std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return out;
}

// The section names a value lists, or nothing when it is no list of names. Blanks around a name
// and empty items ("grafana,") are allowed: a typo must not fall back to the letters, which
// would select sections the value never named.
std::optional<std::vector<std::string>> NamedSections(const std::string& value) {
  std::vector<std::string> names;
  size_t start = 0;
  for (;;) {
    const size_t comma = value.find(',', start);
    const std::string item = Lower(utils::TrimBlanks(std::string_view(value).substr(
        start, comma == std::string::npos ? std::string::npos : comma - start)));
    if (!item.empty()) {
      if (std::find(std::begin(kSectionNames), std::end(kSectionNames), item) == std::end(kSectionNames)) {
        return std::nullopt;
      }
      names.push_back(item);
    }
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  if (names.empty()) return std::nullopt;
  return names;
}

struct TGate {
  const char* Name;            // as it stands in the gate's error messages
  const char* CompileMessage;  // message id of a pattern that does not compile
  std::function<TStatus(Mode)> Section;
};

}  // namespace

bool Selects(const std::string& value, const std::string& name) {
  if (const auto named = NamedSections(value)) return std::find(named->begin(), named->end(), name) != named->end();
  // Unanchored search: a value selects every component whose letter it holds anywhere.
  return RE2::PartialMatch(value, RE2(LetterPattern(name), RE2::Quiet));
}

TStatus CheckSectionList(const std::string& option, const std::string& value) {
  if (value.find(',') == std::string::npos || NamedSections(value)) return std::nullopt;
  return TFailure{ExitCode::BadUsage, Tf("-%s: not a list of section names", option),
                  utils::DoubleQuote(value) + " (node-exporter, prometheus, grafana)"};
}

std::optional<Mode> SelectedMode(const TOptions& options, const std::string& name) {
  if (Selects(options.Configure, name)) return Mode::Configure;
  if (Selects(options.Unconfigure, name)) return Mode::Unconfigure;
  return std::nullopt;
}

TStatus RunGates(const TOptions& options, const std::string& title, platform::TPlatform& host,
                 const TSectionStart& onStart) {
  const TGate gates[] = {
      {"node-exporter", N_("matched Inst node-exporter"),
       [&](Mode m) { return nodeexporter::NodeExporterSection(m, host); }},
      {"prometheus", N_("matched Inst prometheus"),
       [&](Mode m) { return prometheus::PrometheusSection(m, options, host); }},
      {"grafana", N_("matched Inst grafana"), [&](Mode m) { return grafana::GrafanaSection(m, title, host); }},
  };
  for (const auto& gate : gates) {
    // A pattern that does not compile fails at the first of the gate's two searches.
    RE2 re(LetterPattern(gate.Name), RE2::Quiet);
    const utils::Error compileErr = re.ok() ? utils::Error{} : utils::Error{re.error()};
    TRY(ErrorCheck(compileErr, T(gate.CompileMessage), ExitCode::Regex));
    const std::optional<Mode> mode = SelectedMode(options, gate.Name);
    if (!mode) continue;
    // An interrupted run starts no further section; the run ends as interrupted.
    if (platform::Interruption()) return TFailure{ExitCode::Interrupted, T("run interrupted, its temporaries removed"), ""};
    if (onStart) onStart(gate.Name, *mode);
    TRY(gate.Section(*mode));
  }
  return std::nullopt;
}
