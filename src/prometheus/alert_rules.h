#pragma once
// The tool's alert rules on disk: written beside the old file and checked by promtool before
// the configuration that lists them, put in place with it, taken back with it.
#include <optional>
#include <string>

#include "platform/platform.h"
#include "src/error_check.h"

namespace prometheus {

struct TRuleFileState {
  std::optional<std::string> Previous;  // the file as it was, or nothing where there was none
  std::string Next;                     // what it holds after the run ("" after unconfigure)
  std::string Beside;                   // the checked new text beside it, when there is one
  bool Changed = false;
};

// Whether rule_files (entries as written, relative ones below the configuration's directory,
// patterns as Prometheus matches them) loads the tool's rule file already.
bool ListsRuleFile(const std::string& config);

// The configuration with the rule file listed (once). A form of rule_files that cannot be
// extended as text is exit 9, nothing written.
TStatus ListRuleFile(const std::string& config, std::string& next);

// Reads the rule file as it is and makes the new one beside it, checked by promtool where it
// is installed (exit 21 with promtool's lines, nothing put in place).
TStatus PrepareRuleFile(platform::TPlatform& host, TRuleFileState& rules);
// The rule file as unconfigure leaves it: gone.
TStatus PrepareNoRuleFile(platform::TPlatform& host, TRuleFileState& rules);

// Puts the checked file in place (root's, 0644), or removes it for unconfigure.
TStatus PlaceRuleFile(platform::TPlatform& host, const TRuleFileState& rules);

}  // namespace prometheus
