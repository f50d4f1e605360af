#pragma once
// Messages whose translated id is a format with one "%s" for a path.
#include <string>

namespace gfweb {

// format with its first "%s" replaced by path; a translation without "%s" gets the path
// after it, so the path is never lost.
inline std::string WithPath(std::string format, const std::string& path) {
  const auto at = format.find("%s");
  if (at == std::string::npos) return format + " " + path;
  return format.replace(at, 2, path);
}

}  // namespace gfweb
