#include "src/nodeexporter/collector_dir.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

namespace nodeexporter {

namespace {

bool IsDir(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace

Error MakeMissingDir(const std::string& path, unsigned mode) {
  std::error_code ec;
  if (std::filesystem::exists(path, ec)) return std::nullopt;

  // Walk down from the root so each missing level gets the same mode.
  std::filesystem::path prefix;
  for (const auto& part : std::filesystem::path(path)) {
    prefix /= part;
    const std::string level = prefix.string();
    if (prefix == prefix.root_path()) continue;
    if (::mkdir(level.c_str(), mode) == 0) continue;
    const int err = errno;
    if (err == EEXIST && IsDir(level)) continue;
    return "mkdir " + level + ": " + std::strerror(err);
  }
  return std::nullopt;
}

}  // namespace nodeexporter
