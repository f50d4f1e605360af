#pragma once
// Whether a report may colour its output.
namespace platform {

// fd is a terminal, NO_COLOR is not set (set to anything, even empty) and TERM is not "dumb".
bool ColourTerminal(int fd);

}  // namespace platform
