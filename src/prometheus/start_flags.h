#pragma once
// The flags of a Prometheus program's command line (Prometheus, Alertmanager), as their flag
// parser reads them: "--name=value" or "--name value", nothing after "--".
#include <string>
#include <string_view>
#include <vector>

namespace prometheus {

// Every value argv (the program first) gives the flag name ("--web.listen-address"), in order.
std::vector<std::string> FlagValues(const std::vector<std::string>& argv, std::string_view name);

// Every flag of argv whose name begins with prefix ("--cluster."), as written.
std::vector<std::string> FlagsStartingWith(const std::vector<std::string>& argv, std::string_view prefix);

}  // namespace prometheus
