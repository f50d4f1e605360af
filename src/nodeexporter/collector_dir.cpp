#include "src/nodeexporter/collector_dir.h"

#include <filesystem>

#include "utils/files.h"

namespace nodeexporter {

Error MakeMissingDir(const std::string& path, unsigned mode) {
  std::error_code ec;
  if (std::filesystem::exists(path, ec)) return std::nullopt;
  return MakeDirAll(path, mode);
}

}  // namespace nodeexporter
