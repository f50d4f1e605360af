#pragma once
// Items taken out of a YAML text as text: the lines of each item go and every other byte stays as
// it was (comments, layout, the other items); the result is read back before it is used. The
// counterpart of the insertion, for what a run moves (static jobs into the discovery file) or
// replaces (the tool's own job, its queue, its shard).
#include <yaml-cpp/yaml.h>

#include <string>
#include <vector>

#include "platform/error.h"
#include "src/prometheus/config_layout.h"

namespace prometheus {

// The new text of text, whose first document is root, without the items at the indices of the
// block list that path leads to (the root itself for an empty path) or, where the path's last
// step is a Map, without the entries at the indices of that block map. Each item's lines go,
// from its first (the one with its dash, or its key) to its last that is neither blank nor a
// comment heading what follows, and with them one blank line right before it, so that an item
// the tool added after a blank line goes without a trace. Fails, saying why, where the form is
// not a block list or map, an item does not begin a line of its own, a key is set twice, or the
// text read back would be anything but the old one without those items.
platform::TResult<std::string> CutItems(const YAML::Node& root, const std::string& text, const TPath& path,
                                        const std::vector<size_t>& indices);

}  // namespace prometheus
