#include "src/grafana/gate_scan.h"

#include <fcntl.h>
#include <string.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace gfweb {
namespace {

bool AnyIn(std::string_view text, const std::vector<std::string_view>& needles) {
  return std::any_of(needles.begin(), needles.end(), [&](std::string_view n) {
    return memmem(text.data(), text.size(), n.data(), n.size()) != nullptr;
  });
}

std::pair<bool, Error> Scan(int fd, const std::string& path, const std::vector<std::string_view>& needles,
                            std::string& scratch, size_t piece) {
  size_t longest = 0;
  for (std::string_view n : needles) longest = std::max(longest, n.size());
  if (longest == 0) return {!needles.empty(), std::nullopt};
  // The tail of each piece goes in front of the next, so a needle that straddles two is seen.
  const size_t overlap = longest - 1;
  if (scratch.size() < overlap + piece) scratch.resize(overlap + piece);
  size_t carried = 0;
  for (;;) {
    const ssize_t n = read(fd, scratch.data() + carried, piece);
    if (n < 0) {
      if (errno == EINTR) continue;
      return {false, SysError("read", path, errno)};
    }
    if (n == 0) return {false, std::nullopt};
    const size_t filled = carried + static_cast<size_t>(n);
    if (AnyIn(std::string_view(scratch.data(), filled), needles)) return {true, std::nullopt};
    carried = std::min(overlap, filled);
    memmove(scratch.data(), scratch.data() + filled - carried, carried);
  }
}

}  // namespace

std::pair<bool, Error> FileHoldsAny(const std::string& path, const std::vector<std::string_view>& needles,
                                    std::string& scratch, size_t piece) {
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return {false, SysError("open", path, errno)};
  auto result = Scan(fd, path, needles, scratch, piece == 0 ? 1 : piece);
  close(fd);
  return result;
}

}  // namespace gfweb
