#pragma once
// The tool's alert rules on disk: staged beside the old file and checked by promtool before
// the configuration that lists them, put in place with it, taken back with it.
#include <optional>
#include <string>

#include "platform/error.h"
#include "platform/platform.h"
#include "src/staged_files.h"

namespace prometheus {

struct TRuleFileState {
  std::optional<std::string> Previous;  // the file as it was, or nothing where there was none
  std::string Next;                     // what it holds after the run ("" after unconfigure)
  bool Changed = false;
  bool Staged = false;  // the new text waits beside the file (configure); else the file goes
};

// Whether rule_files (entries resolved and cleaned as Prometheus does, patterns matched as it
// matches them: src/prometheus/rule_files.h) loads the tool's rule file already.
bool ListsRuleFile(const std::string& config);

// The configuration with the rule file listed (once). A form of rule_files that cannot be
// extended as text, or an entry that would load another file the tool writes beside the
// configuration, is exit 9, nothing written.
platform::TResult<std::string> ListRuleFile(const std::string& config);

// Reads the rule file as it is; a new text (with the watchdog where heartbeat says its route is
// in place) is staged in files, for promtool to check with the configuration (StageConfig).
platform::TResult<TRuleFileState> PrepareRuleFile(platform::TPlatform& host, TStagedFiles& files, bool heartbeat);
// The rule file as unconfigure leaves it: gone.
platform::TResult<TRuleFileState> PrepareNoRuleFile(platform::TPlatform& host);

// Puts the checked file in place (staged with mode 0644, its owner kept), or removes it for
// unconfigure.
platform::TResult<> PlaceRuleFile(TStagedFiles& files, const TRuleFileState& rules);

}  // namespace prometheus
