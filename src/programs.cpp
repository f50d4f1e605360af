#include "src/programs.h"

#include "utils/catalog.h"

platform::TResult<> RequirePrograms(platform::TCommands& commands, const std::vector<TProgram>& programs) {
  for (const TProgram& program : programs) {
    if (commands.IsInstalled(program.Name)) continue;
    return platform::Fail({platform::ErrorKind::Command,
                           Tf("%s is not installed (apt install %s)", program.Name, program.Package), "",
                           "executable file not found in $PATH"});
  }
  return {};
}
