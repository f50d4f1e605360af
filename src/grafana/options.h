#pragma once
// The Grafana section's options as the command line gives them, before any is checked.
#include <string>

namespace grafana {

struct TOptions {
  std::string Datasource;  // -datasource: where Grafana's data source points; "" keeps it
};

}  // namespace grafana
