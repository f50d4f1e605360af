#include "src/prometheus/targets_text.h"

#include <re2/re2.h>

#include <algorithm>
#include <optional>

#include "src/prometheus/config_cut.h"
#include "src/prometheus/config_layout.h"
#include "src/prometheus/config_verification.h"

namespace prometheus {

using platform::ErrorKind;
using platform::TResult;

namespace {

// The value of key in a map, where it is there once.
std::optional<YAML::Node> Value(const YAML::Node& map, const std::string& key) {
  for (const auto& pair : map) {
    if (pair.first.IsScalar() && pair.first.Scalar() == key) return pair.second;
  }
  return std::nullopt;
}

// One item of the list as a group, or why it is none.
TResult<TTargetGroup> Group(const YAML::Node& item, size_t number) {
  const auto refused = [number](const std::string& why) {
    return Refusal(ErrorKind::ReadFile, "target group " + std::to_string(number) + ": " + why);
  };
  if (!item.IsMap()) return refused("not a map");
  TTargetGroup group;
  const auto targets = Value(item, "targets");
  if (targets && !targets->IsSequence() && !targets->IsNull()) return refused("targets is not a list");
  for (const auto& target : targets ? Items(*targets) : std::vector<YAML::Node>{}) {
    if (!target.IsScalar()) return refused("a target is not a text");
    group.Targets.push_back(target.Scalar());
  }
  const auto labels = Value(item, "labels");
  if (labels && !labels->IsMap() && !labels->IsNull()) return refused("labels is not a map");
  if (labels && labels->IsMap()) {
    for (const auto& pair : *labels) {
      if (!pair.first.IsScalar() || !pair.second.IsScalar()) return refused("a label is not a text");
      group.Labels[pair.first.Scalar()] = pair.second.Scalar();
    }
  }
  const auto job = group.Labels.find("job");
  group.Tools = item.size() == 2 && targets && labels && group.Targets.size() == 1 && group.Labels.size() == 1 &&
                job != group.Labels.end() && IsNodeJobName(job->second);
  return group;
}

// The groups of a parsed text; the list itself, where there is one.
TResult<std::vector<TTargetGroup>> Groups(const YAML::Node& root) {
  if (root.IsNull()) return std::vector<TTargetGroup>{};
  if (!root.IsSequence()) return Refusal(ErrorKind::ReadFile, "not a list of target groups");
  std::vector<TTargetGroup> groups;
  size_t number = 0;
  for (const auto& item : root) {
    TRY_VALUE(TTargetGroup group, Group(item, ++number));
    groups.push_back(std::move(group));
  }
  return groups;
}

// The new groups are read back this many at a time.
constexpr size_t kBatch = 256;

// Whether out, read back, is the block list of root's groups followed by those of entries, and
// nothing else. The entries are read back a batch at a time, so that ten thousand new groups are
// not held as two documents at once.
TResult<> VerifyAppended(const YAML::Node& root, const std::string& out, const std::vector<std::string>& entries) {
  const auto misplaced = [] { return Refusal(ErrorKind::WriteFile, "the new groups would not land as the last ones"); };
  const auto after = Parse(out);
  const size_t kept = root.IsSequence() ? root.size() : 0;
  if (!after || !after->IsSequence() || after->Style() != YAML::EmitterStyle::Block ||
      after->size() != kept + entries.size()) {
    return misplaced();
  }
  const std::vector<YAML::Node> was = Items(root), now = Items(*after);
  for (size_t i = 0; i < kept; ++i) {
    if (!SameNodes(was[i], now[i])) return misplaced();
  }
  for (size_t first = 0; first < entries.size(); first += kBatch) {
    const size_t count = std::min(kBatch, entries.size() - first);
    std::string joined;
    for (size_t k = 0; k < count; ++k) joined += entries[first + k] + "\n";
    const auto batch = Parse(joined);
    if (!batch || !batch->IsSequence() || batch->size() != count) {
      return Refusal(ErrorKind::WriteFile, "the new items are not list items");
    }
    const std::vector<YAML::Node> added = Items(*batch);
    for (size_t k = 0; k < count; ++k) {
      if (!SameNodes(added[k], now[kept + first + k])) return misplaced();
    }
  }
  return {};
}

}  // namespace

bool IsNodeJobName(const std::string& name) {
  static const RE2 node("node_[0-9]+(?:_[0-9]+)*");
  return RE2::FullMatch(name, node);
}

TResult<std::vector<TTargetGroup>> TargetGroups(const std::string& text) {
  TRY_VALUE(const YAML::Node root, Parse(text));
  return Groups(root);
}

std::string GroupEntry(const std::string& job, const std::string& target) {
  return "- targets: [\"" + target + "\"]\n  labels:\n    job: \"" + job + "\"";
}

TResult<std::string> AppendGroups(const std::string& text, const std::vector<std::string>& entries) {
  TRY_VALUE(const YAML::Node root, Parse(text));
  if (entries.empty()) return text;
  if (!root.IsNull() && !(root.IsSequence() && root.Style() == YAML::EmitterStyle::Block)) {
    return Refusal(ErrorKind::WriteFile, "the target groups are not a block list");
  }
  const TLayout t(text);
  // At the first item's indentation, before the end of the first document.
  size_t indent = 0, from = 0;
  if (root.IsSequence() && root.size() > 0) {
    const size_t line = t.LineOf(t.Offset(root.begin()->Mark()));
    indent = line < t.Lines.size() ? t.Indent(line) : 0;
    from = line + 1;
  }
  const size_t end = t.MarkerLine(from);
  const size_t at = end < t.Lines.size() ? t.Lines[end].Begin : text.size();
  std::string added;
  for (const std::string& entry : entries) {
    for (size_t pos = 0; pos <= entry.size();) {
      const size_t nl = std::min(entry.find('\n', pos), entry.size());
      added += std::string(indent, ' ') + entry.substr(pos, nl - pos) + t.Eol;
      pos = nl + 1;
    }
  }
  std::string head = text.substr(0, at);
  if (!head.empty() && head.back() != '\n') head += t.Eol;
  std::string out = head + added + text.substr(at);
  TRY(VerifyAppended(root, out, entries));
  return out;
}

TResult<std::string> RemoveToolGroups(const std::string& text) {
  TRY_VALUE(const YAML::Node root, Parse(text));
  TRY_VALUE(const std::vector<TTargetGroup> groups, Groups(root));
  std::vector<size_t> tools;
  for (size_t i = 0; i < groups.size(); ++i) {
    if (groups[i].Tools) tools.push_back(i);
  }
  return CutItems(root, text, {}, tools);
}

}  // namespace prometheus
