#pragma once
// Deciding whether a large file can hold any of a few texts without loading it whole.
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/disk.h"

namespace grafana {

// Whether any marker occurs in the file. The file is read in pieces of piece bytes through
// scratch (kept between calls), so the bytes are searched while they are still in the cache
// and memory stays small however large the file is.
std::pair<bool, utils::Error> FileHoldsAny(platform::TDisk& disk, const std::string& path,
                                           const std::vector<std::string_view>& markers, std::string& scratch,
                                           size_t piece = size_t{1} << 17);

}  // namespace grafana
