#pragma once
// The text-file collector directory: made when missing, taken away by unconfigure.
#include <string>

#include "utils/error.h"

namespace nodeexporter {

// Creates path and its missing parents with mode (less the umask) unless path already exists;
// anything already there, directory or not, is left untouched.
Error MakeMissingDir(const std::string& path, unsigned mode);

}  // namespace nodeexporter
