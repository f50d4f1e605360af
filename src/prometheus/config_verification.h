#pragma once
// The proof that a new configuration means the old one plus the new items: placing works on
// positions and lines, so the result is read back before it is used.
#include <yaml-cpp/yaml.h>

#include <string>
#include <vector>

#include "src/prometheus/config_layout.h"
#include "platform/error.h"

namespace prometheus {

// Whether text, read back, is before with the entries as the last (or first) items of the list
// at path (made where it was missing) and nothing else changed; why not, when it is not, so that
// a layout the placing did not foresee (a kept block scalar ending the list, an odd encoding)
// leaves the file alone.
platform::TResult<> Verify(const YAML::Node& before, const std::string& text, const TPath& path,
                           const std::vector<std::string>& entries, TAt at = TAt::Last);

// Whether two nodes hold the same data (types, tags, scalars, items and keys in order); false
// also for a document too large or too deep to compare.
bool SameNodes(const YAML::Node& a, const YAML::Node& b);

// Whether text, read back, is before without the items (or map entries) at the indices cut of
// what path leads to (before itself for an empty path), and nothing else changed; why not, when
// it is not.
platform::TResult<> VerifyCut(const YAML::Node& before, const std::string& text, const TPath& path,
                              const std::vector<size_t>& cut);

}  // namespace prometheus
