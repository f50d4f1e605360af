#include "src/prometheus/rule_files.h"

#include <algorithm>

#include "src/prometheus/paths.h"
#include "utils/catalog.h"
#include "utils/glob.h"
#include "utils/path.h"
#include "utils/quote.h"

namespace prometheus {

using platform::ErrorKind;
using platform::TResult;

namespace {

// The characters of a name BesideName makes for name: its head and tail as they are, a hex
// digit in each random place.
std::vector<std::u32string> BesidePositions(const std::string& name) {
  const platform::TBesideName form = platform::BesideName(name);
  std::vector<std::u32string> positions;
  for (const unsigned char c : form.Head) positions.push_back(std::u32string(1, c));
  positions.insert(positions.end(), form.RandomHex, U"0123456789abcdef");
  for (const unsigned char c : form.Tail) positions.push_back(std::u32string(1, c));
  return positions;
}

// Whether pattern (resolved) matches a file in dir named as positions allow.
bool MatchesSomeIn(const std::string& pattern, const std::string& dir, const std::vector<std::u32string>& positions) {
  const size_t slash = pattern.rfind('/');
  if (slash == std::string::npos) return false;
  const std::string parent = slash == 0 ? "/" : pattern.substr(0, slash);
  return utils::GlobMatchPath(parent, dir) && utils::GlobMatchSome(pattern.substr(slash + 1), positions);
}

std::unexpected<platform::TError> Loads(const std::string& entry, const std::string& what) {
  return platform::Fail({ErrorKind::WriteFile, T("making file"), kPrometheusConfig,
                         Tf("the rule_files entry %s would load %s as rules", utils::DoubleQuote(entry), what)});
}

// The files that pattern (absolute, resolved) matches on disk now, as Go's filepath.Glob finds
// them: a directory that cannot be listed matches nothing.
std::vector<std::string> Expand(platform::TDisk& disk, const std::string& pattern) {
  std::vector<std::string> found = {""};
  for (size_t at = 1; at <= pattern.size() && !found.empty();) {
    const size_t slash = std::min(pattern.find('/', at), pattern.size());
    const std::string part = pattern.substr(at, slash - at);
    std::vector<std::string> next;
    for (const std::string& dir : found) {
      if (!utils::HasGlobMeta(part)) {
        next.push_back(dir + "/" + part);
        continue;
      }
      for (const std::string& name : disk.List(dir.empty() ? "/" : dir).value_or(std::vector<std::string>{}))
        if (utils::GlobMatch(part, name)) next.push_back(dir + "/" + name);
    }
    found = std::move(next);
    at = slash + 1;
  }
  std::erase_if(found, [&](const std::string& path) {
    const auto st = disk.Stat(path);
    return !st || st->Type == platform::Kind::Absent;
  });
  return found;
}

}  // namespace

std::string ResolveRuleFile(const std::string& entry) {
  return utils::CleanPath(entry.starts_with('/') ? entry : utils::ParentDir(kPrometheusConfig) + "/" + entry);
}

bool LoadsRuleFile(const std::string& entry, const std::string& path) {
  return utils::GlobMatchPath(ResolveRuleFile(entry), path);
}

TResult<> CheckRuleFilesLoadNoOtherFile(const std::vector<std::string>& entries) {
  for (const std::string& entry : entries) {
    const std::string resolved = ResolveRuleFile(entry);
    for (const char* file : kWrittenFiles) {
      if (file != std::string(kRuleFile) && utils::GlobMatchPath(resolved, file)) return Loads(entry, file);
      const std::string name = utils::BaseName(file);
      if (MatchesSomeIn(resolved, utils::ParentDir(file), BesidePositions(name))) {
        const platform::TBesideName form = platform::BesideName(name);
        return Loads(entry, Tf("%s, which a run stages beside %s", utils::ParentDir(file) + "/" + form.Head + "*" + form.Tail, file));
      }
    }
  }
  return {};
}

std::vector<std::string> RuleFilesForCheck(platform::TDisk& disk, const std::vector<std::string>& entries,
                                           const std::string& staged) {
  std::vector<std::string> out;
  const auto add = [&out](const std::string& entry) {
    if (std::find(out.begin(), out.end(), entry) == out.end()) out.push_back(entry);
  };
  for (const std::string& entry : entries) {
    const std::string resolved = ResolveRuleFile(entry);
    if (!utils::GlobMatchPath(resolved, kRuleFile)) {
      add(entry);
      continue;
    }
    add(utils::GlobEscape(staged));
    if (!utils::HasGlobMeta(resolved)) continue;
    for (const std::string& file : Expand(disk, resolved))
      if (file != kRuleFile) add(utils::GlobEscape(file));
  }
  return out;
}

}  // namespace prometheus
