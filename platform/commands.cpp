#include "platform/commands.h"

#include <algorithm>
#include <string_view>

namespace platform {

TResult<std::string> TCommands::QueryLines(const TCommand& command, const TLineSink& onLine) {
  TResult<std::string> result = Query(command);
  std::string_view rest = result ? std::string_view(*result) : std::string_view();
  while (!rest.empty()) {
    const size_t nl = std::min(rest.find('\n'), rest.size());
    onLine(rest.substr(0, nl));
    rest.remove_prefix(std::min(nl + 1, rest.size()));
  }
  return result;
}

}  // namespace platform
