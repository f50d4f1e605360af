#pragma once
// The new items placed into the Prometheus configuration as text, so that every byte the
// administrator wrote (comments, layout, other blocks) stays as it was.
#include <yaml-cpp/yaml.h>

#include <string>
#include <vector>

#include "src/prometheus/config_layout.h"
#include "platform/error.h"

namespace prometheus {

// The new text of config, whose first document is root, with the entries as the last items
// of the list at path (or its first, at the start of a list that has items: right after its
// key's line, so that a comment heading the first item stays with it), each level of the path
// made where it is missing or empty; or why they cannot be placed without rewriting the
// administrator's text (a flow list with items, an alias, a key set twice).
platform::TResult<std::string> Place(const YAML::Node& root, const std::string& config, const TPath& path,
                                     const std::vector<std::string>& entries, TAt at = TAt::Last);

}  // namespace prometheus
