#include "utils/errno_text.h"

#include <cstring>

namespace utils {

std::string ErrnoText(int err) {
  const char* text = strerrordesc_np(err);  // untranslated, unlike strerror
  return text != nullptr ? text : "error " + std::to_string(err);
}

}  // namespace utils
