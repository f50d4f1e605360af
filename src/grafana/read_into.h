#pragma once
// Reading many large files one after another through one buffer.
#include <string>

#include "utils/error.h"

namespace gfweb {

// Replaces buffer's content with the whole file. The buffer keeps its memory between calls,
// so a run over many bundles allocates about once, for the largest.
Error ReadInto(const std::string& path, std::string& buffer);

}  // namespace gfweb
