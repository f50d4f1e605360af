#pragma once
// The discovery file's text: the target groups that Prometheus's file discovery reads, one per
// host the tool found, with the host's job as a label, beside any groups the administrator keeps
// there. The text is read with yaml-cpp and changed only as text: new groups go after the last
// one, the tool's own are cut out line by line, and every other byte (the administrator's
// groups, comments, layout) stays as it was.
#include <map>
#include <string>
#include <vector>

#include "platform/error.h"

namespace prometheus {

struct TTargetGroup {
  std::vector<std::string> Targets;  // as written
  std::map<std::string, std::string> Labels;
  // A group as the tool writes it: one target, and its job (node_...) the only label.
  bool Tools = false;
};

// The groups of text, in order; none for an empty text or one of comments only. Fails, saying
// why, when the text is not YAML or not a list of groups (maps with a list of targets).
platform::TResult<std::vector<TTargetGroup>> TargetGroups(const std::string& text);

// Whether a job's name is one the tool gives ("node_5", "node_10_0_1_5", "node_10_0_1_5_2").
bool IsNodeJobName(const std::string& name);

// A group as the tool writes it, for the one target of job.
std::string GroupEntry(const std::string& job, const std::string& target);

// text with the entries as its last groups (a new file's text where text is empty); every other
// byte stays. Refused, saying why, where the groups are no block list (a flow list with items).
platform::TResult<std::string> AppendGroups(const std::string& text, const std::vector<std::string>& entries);

// text without the tool's groups (TTargetGroup::Tools).
platform::TResult<std::string> RemoveToolGroups(const std::string& text);

}  // namespace prometheus
