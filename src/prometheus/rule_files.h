#pragma once
// rule_files as Prometheus reads it: each entry resolved against the configuration's directory
// and cleaned, a pattern matched as Go's filepath.Glob matches it. Whether an entry loads the
// tool's rule file, whether one would load another of the tool's files, and the entries that
// promtool checks in place of the configuration's so that it reads the new rule file, not the
// one it replaces.
#include <string>
#include <vector>

#include "platform/disk.h"
#include "platform/error.h"

namespace prometheus {

// entry as Prometheus resolves it: below the configuration's directory where it is relative,
// cleaned.
std::string ResolveRuleFile(const std::string& entry);

// Whether entry loads the file at path: it names it, or it is a pattern that matches it.
bool LoadsRuleFile(const std::string& entry, const std::string& path);

// Fails (exit 9, naming the entry) where an entry would load one of kWrittenFiles but the rule
// file, or a file staged beside any of them.
platform::TResult<> CheckRuleFilesLoadNoOtherFile(const std::vector<std::string>& entries);

// What promtool is to check instead of entries, with staged standing in for the rule file: an
// entry that loads the rule file becomes staged, and a pattern among them also every other file
// it matches on disk now (each written as a pattern that matches it alone); the other entries
// stay as they are. staged comes once, in the place of the first entry that loads the rule file.
std::vector<std::string> RuleFilesForCheck(platform::TDisk& disk, const std::vector<std::string>& entries,
                                           const std::string& staged);

}  // namespace prometheus
