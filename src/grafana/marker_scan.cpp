#include "src/grafana/marker_scan.h"

#include <string.h>

#include <algorithm>

#include "utils/text.h"

namespace grafana {

std::pair<bool, utils::Error> FileHoldsAny(platform::TDisk& disk, const std::string& path,
                                           const std::vector<std::string_view>& markers, std::string& scratch,
                                           size_t piece) {
  size_t longest = 0;
  for (std::string_view m : markers) longest = std::max(longest, m.size());
  if (longest == 0) return {!markers.empty(), std::nullopt};
  if (piece == 0) piece = 1;
  auto [file, openErr] = disk.Open(path);
  if (openErr) return {false, openErr};
  // The tail of each piece goes in front of the next, so a marker that straddles two is seen.
  const size_t overlap = longest - 1;
  if (scratch.size() < overlap + piece) scratch.resize(overlap + piece);
  size_t carried = 0;
  for (;;) {
    auto [n, readErr] = file->Read(scratch.data() + carried, piece);
    if (readErr) return {false, readErr};
    if (n == 0) return {false, std::nullopt};
    const size_t filled = carried + n;
    if (utils::ContainsAny(std::string_view(scratch.data(), filled), markers)) return {true, std::nullopt};
    carried = std::min(overlap, filled);
    memmove(scratch.data(), scratch.data() + filled - carried, carried);
  }
}

}  // namespace grafana
