#include "platform/terminal.h"

#include <unistd.h>

#include <cstdlib>
#include <cstring>

namespace platform {

bool ColourTerminal(int fd) {
  if (std::getenv("NO_COLOR")) return false;
  const char* term = std::getenv("TERM");
  if (term && std::strcmp(term, "dumb") == 0) return false;
  return ::isatty(fd) == 1;
}

}  // namespace platform
