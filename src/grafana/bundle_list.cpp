#include "src/grafana/bundle_list.h"

namespace grafana {

std::pair<std::vector<std::string>, utils::Error> ListBundles(platform::TDisk& disk, const std::string& dir) {
  auto [names, err] = disk.List(dir);
  if (err) return {{}, err};
  std::vector<std::string> paths;
  for (const std::string& name : names) {
    if (name.ends_with(".js")) paths.push_back(dir + "/" + name);
  }
  return {paths, std::nullopt};
}

}  // namespace grafana
