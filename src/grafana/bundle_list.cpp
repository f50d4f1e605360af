#include "src/grafana/bundle_list.h"

namespace grafana {

platform::TResult<std::vector<std::string>> ListBundles(platform::TDisk& disk, const std::string& dir) {
  TRY_VALUE(const std::vector<std::string> names, disk.List(dir));
  std::vector<std::string> paths;
  for (const std::string& name : names) {
    if (name.ends_with(".js")) paths.push_back(dir + "/" + name);
  }
  return paths;
}

}  // namespace grafana
