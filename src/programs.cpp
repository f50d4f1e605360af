#include "src/programs.h"

#include "utils/catalog.h"
#include "utils/quote.h"

TStatus RequirePrograms(platform::TCommands& commands, const std::vector<TProgram>& programs) {
  for (const TProgram& program : programs) {
    const utils::Error err = commands.Query("command -v " + utils::ShellQuote(program.Name)).second;
    // command -v ends with status 1 exactly when it finds nothing.
    if (err && *err == "exit status 1") {
      return TFailure{ExitCode::Command, Tf("%s is not installed (apt install %s)", program.Name, program.Package),
                      *err};
    }
  }
  return std::nullopt;
}
