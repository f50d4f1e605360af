#include "utils/error.h"

#include <cstring>

namespace utils {

std::string ErrnoText(int err) {
  const char* text = strerrordesc_np(err);  // untranslated, unlike strerror
  return text != nullptr ? text : "error " + std::to_string(err);
}

std::string SysError(std::string_view op, const std::string& path, int err) {
  return std::string(op) + " " + path + ": " + ErrnoText(err);
}

}  // namespace utils
