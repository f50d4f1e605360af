#include "utils/temp_name.h"

#include <sys/random.h>

#include <cerrno>

namespace utils {

std::string MkTmpName(const std::string& prefix) {
  unsigned char bytes[kTmpRandomHex / 2] = {};
  size_t got = 0;
  while (got < sizeof bytes) {
    const ssize_t n = getrandom(bytes + got, sizeof bytes - got, 0);
    if (n < 0) {
      if (errno == EINTR) continue;
      break;  // not reported; the name is still made
    }
    got += static_cast<size_t>(n);
  }
  static constexpr char kHex[] = "0123456789abcdef";
  std::string name = prefix + ".";
  for (unsigned char b : bytes) {
    name += kHex[b >> 4];
    name += kHex[b & 0x0F];
  }
  return name;
}

}  // namespace utils
