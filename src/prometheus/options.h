#pragma once
// The Prometheus section's options as the command line gives them, before any is checked.
#include <string>

namespace prometheus {

struct TOptions {
  std::string Network;        // -n; its default is the host's network, found at start-up
  std::string Port = "9100";  // -p
  std::string SettingsFile;   // -f
};

}  // namespace prometheus
