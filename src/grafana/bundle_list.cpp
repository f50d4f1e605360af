#include "src/grafana/bundle_list.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

namespace gfweb {

std::pair<std::vector<std::string>, Error> ListBundles(const std::string& dir) {
  std::vector<std::string> names;
  std::error_code ec;
  std::filesystem::directory_iterator it(dir, ec);
  for (; !ec && it != std::filesystem::directory_iterator(); it.increment(ec)) {
    std::string name = it->path().filename().string();
    if (name.ends_with(".js")) names.push_back(std::move(name));
  }
  if (ec) return {{}, "list " + dir + ": " + ec.message()};
  std::sort(names.begin(), names.end());
  std::vector<std::string> paths;
  paths.reserve(names.size());
  for (const std::string& name : names) paths.push_back(dir + "/" + name);
  return {std::move(paths), std::nullopt};
}

}  // namespace gfweb
