#pragma once
// Finding the script bundles that the web interface loads.
#include <string>
#include <vector>

#include "platform/disk.h"

namespace grafana {

// Paths of the entries of dir whose names match "*.js" ("*" includes a leading dot), in
// byte order of their names. dir itself is taken literally, never as a pattern.
platform::TResult<std::vector<std::string>> ListBundles(platform::TDisk& disk, const std::string& dir);

}  // namespace grafana
