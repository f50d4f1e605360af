#pragma once
// The configuration that unconfigure restores: Prometheus scraping only itself.
#include <string>

namespace prometheus {

// The text handed to the file writer, which adds the final newline.
const std::string& DefaultConfig();

}  // namespace prometheus
