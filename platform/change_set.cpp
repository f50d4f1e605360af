#include "platform/change_set.h"

#include <re2/re2.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <limits>
#include <tuple>

#include "logging/logger.h"
#include "platform/preview/disk.h"
#include "utils/catalog.h"
#include "utils/path.h"

namespace platform {

using utils::CleanPath;
using utils::IsBelow;

namespace {

std::string UtcStamp(std::time_t when) {
  std::tm utc{};
  gmtime_r(&when, &utc);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y%m%dT%H%M%SZ", &utc);
  return stamp;
}

using TBackupName = std::tuple<std::string, long, std::string>;  // stamp, counter, name

// The backups of base among names, oldest first.
std::vector<TBackupName> BackupsOf(const std::vector<std::string>& names, const std::string& base) {
  const RE2 pattern(RE2::QuoteMeta(base) + R"(\.([0-9]{8}T[0-9]{6}Z)(?:\.([0-9]{1,9}))?)");
  std::vector<TBackupName> found;
  for (const std::string& name : names) {
    std::string stamp, counter;
    if (RE2::FullMatch(name, pattern, &stamp, &counter)) {
      found.emplace_back(stamp, counter.empty() ? 0 : std::stol(counter), name);
    }
  }
  std::sort(found.begin(), found.end());
  return found;
}

TFileAccess AccessOf(const TStat& st) { return {static_cast<mode_t>(st.Mode & 07777), st.Owner, st.Group}; }

bool HasAccess(const TStat& st, const TFileAccess& access) {
  return (st.Mode & 07777) == (access.Mode & 07777) && st.Owner == access.Owner && st.Group == access.Group;
}

size_t TotalSize(const std::vector<std::string_view>& pieces) {
  size_t size = 0;
  for (std::string_view piece : pieces) size += piece.size();
  return size;
}

bool SameAs(std::string_view text, const std::vector<std::string_view>& pieces) {
  for (std::string_view piece : pieces) {
    if (text.substr(0, piece.size()) != piece) return false;
    text.remove_prefix(piece.size());
  }
  return text.empty();
}

// A directory that someone other than root (or the user the program runs as) may write to.
bool OthersWrite(const TStat& dir) {
  return (dir.Owner != 0 && dir.Owner != geteuid()) || (dir.Mode & 022) != 0;
}

}  // namespace

TChangeSet::TChangeSet(TDisk& base, Backups backups, std::string backupRoot)
    : base_(base), keep_(backups == Backups::Kept), backupRoot_(CleanPath(backupRoot)) {}

TChangeSet::TChangeSet(TPreviewDisk& base, TPreviewJournal& journal, std::string backupRoot)
    : base_(base), preview_(&base), journal_(&journal), backupRoot_(CleanPath(backupRoot)) {
  preview_->AskTemporaries([this](const std::string& path) { return IsTemporary(path); });
}

TChangeSet::~TChangeSet() {
  RemoveTemporaries();
  if (preview_ != nullptr) preview_->AskTemporaries({});
}

bool TChangeSet::IsTemporary(const std::string& path) const {
  const std::string clean = CleanPath(path);
  return std::any_of(temporaries_.begin(), temporaries_.end(),
                     [&](const std::string& t) { return clean == t || IsBelow(clean, t); });
}

bool TChangeSet::IsBackup(const std::string& clean) const {
  return !backupRoot_.empty() && (clean == backupRoot_ || IsBelow(clean, backupRoot_));
}

bool TChangeSet::NeedsBackup(const std::string& clean) const {
  if (!keep_ && journal_ == nullptr) return false;
  return !settled_.count(clean) && !IsTemporary(clean) && !IsBackup(clean);
}

std::pair<std::string, std::string> TChangeSet::Pending(const std::string& clean) {
  std::pair<std::string, std::string> pending;
  if (auto it = showAs_.find(clean); it != showAs_.end()) pending.first = std::move(showAs_.extract(it).mapped());
  if (auto it = edits_.find(clean); it != edits_.end()) pending.second = std::move(edits_.extract(it).mapped());
  return pending;
}

void TChangeSet::Conceal(const std::string& secret, const std::string& shown) {
  if (journal_ != nullptr) journal_->Conceal(secret, shown);
}

void TChangeSet::ShowAs(const std::string& path, std::string line) { showAs_[CleanPath(path)] = std::move(line); }

void TChangeSet::Explain(const std::string& path, std::string edits) { edits_[CleanPath(path)] = std::move(edits); }

// The run's temporaries are no change, and neither is what is kept below the backup root: the
// change is the one the backup was made for.
void TChangeSet::Changed(const std::string& clean, TBefore before, const std::pair<std::string, std::string>& pending,
                         bool listed) {
  if (IsTemporary(clean)) return;
  if (journal_ != nullptr) {
    if (!pending.first.empty()) {
      journal_->Note(pending.first);
    } else if (listed) {
      journal_->Touch(clean);
      if (!pending.second.empty()) journal_->Explain(clean, pending.second);
    }
  }
  if (!IsBackup(clean)) changes_.push_back({clean, std::move(before)});
}

TResult<> TChangeSet::NotKept(const std::string& clean, const std::string& why) {
  logging::Alert({std::nullopt, "warn", why + ": " + clean});
  settled_.insert(clean);
  return {};
}

// What lies in a directory that others can write to is theirs to blow up: it is kept only up
// to a size.
uint64_t TChangeSet::BackupLimit(const std::string& clean) {
  const auto dir = base_.Stat(utils::ParentDir(clean));
  return !dir || OthersWrite(*dir) ? UntrustedLimit : std::numeric_limits<uint64_t>::max();
}

// A new name that sorts after every backup of the path, so that the pruning never takes the
// newest: a counter above the highest for a second backup in the same second (the name of one
// pruned earlier in that second is not taken again), the newest's stamp where the clock went
// back.
TResult<std::string> TChangeSet::BackupName(const std::string& clean) {
  TRY(base_.MakePrivateDir(backupRoot_));
  const std::string parent = utils::ParentDir(clean);
  const std::string to = parent == "/" ? backupRoot_ : backupRoot_ + parent;
  TRY(base_.MakeDirs(to, 0700));
  const std::string base = utils::BaseName(clean);
  TRY_VALUE(const std::vector<std::string> names, base_.List(to));
  std::string stamp = UtcStamp(Clock());
  int first = 0;
  if (const auto earlier = BackupsOf(names, base); !earlier.empty() && std::get<0>(earlier.back()) >= stamp) {
    stamp = std::get<0>(earlier.back());
    first = static_cast<int>(std::get<1>(earlier.back())) + 1;
  }
  const std::string stamped = to + "/" + base + "." + stamp;
  std::string copy;
  for (int counter = first; counter < first + 1000; ++counter) {
    copy = counter == 0 ? stamped : stamped + "." + std::to_string(counter);
    TRY_VALUE(const TStat st, base_.Stat(copy));
    if (st.Type == Kind::Absent) break;
  }
  return copy;
}

void TChangeSet::Prune(const std::string& dir, const std::string& name) {
  // A listing that fails prunes nothing: the backup is made, and the next one prunes.
  const std::vector<TBackupName> all = BackupsOf(base_.List(dir).value_or(std::vector<std::string>{}), name);
  for (size_t i = 0; i + kBackupsKept < all.size(); ++i) {
    // An old backup that cannot go stays; the new one is what this run needs.
    std::ignore = base_.RemoveAll(dir + "/" + std::get<2>(all[i]));
  }
}

TResult<> TChangeSet::BackUp(const std::string& clean, Kind type, uint64_t size, bool follow) {
  if (type != Kind::File && type != Kind::Directory) return {};
  // An empty directory holds nothing to keep.
  if (type == Kind::Directory) {
    if (const auto names = base_.List(clean); names && names->empty()) return {};
  }
  if (journal_ != nullptr) {
    // Nothing is copied under -diff: the report says what would be.
    journal_->Note(T("would back up") + " " + clean);
    settled_.insert(clean);
    return {};
  }
  const uint64_t limit = BackupLimit(clean);
  const std::string tooLarge = T("not backed up, too large for a directory that others can write to");
  if (type == Kind::File && size > limit) return NotKept(clean, tooLarge);
  TRY_VALUE(const std::string copy, BackupName(clean));
  TRY_VALUE(const Copied copied, base_.Copy(clean, copy, follow, limit));
  switch (copied) {
    case Copied::Nothing: return {};
    case Copied::TooLarge: return NotKept(clean, tooLarge);
    case Copied::TooDeep: return NotKept(clean, Tf("not backed up, more than %s levels deep", std::to_string(kMaxDepth)));
    case Copied::Yes: break;
  }
  Prune(utils::ParentDir(copy), utils::BaseName(clean));
  settled_.insert(clean);
  logging::Alert({std::nullopt, "info", T("backup") + ": " + copy});
  return {};
}

TResult<> TChangeSet::MakeDirs(const std::string& dir, mode_t mode) {
  const std::string clean = CleanPath(dir);
  if (IsTemporary(clean)) return base_.MakeDirs(dir, mode);
  // What is missing before is made by this run: nothing of it needs a backup.
  std::vector<std::string> missing;
  for (std::string up = clean;; up = utils::ParentDir(up)) {
    const auto st = base_.Stat(up);
    if (!st || st->Type != Kind::Absent) break;
    missing.push_back(up);
    if (up == "/" || up == ".") break;
  }
  TResult<> made = base_.MakeDirs(dir, mode);
  for (auto it = missing.rbegin(); it != missing.rend(); ++it) {
    if (!made) {
      const auto st = base_.Stat(*it);
      if (!st || st->Type != Kind::Directory) break;
    }
    settled_.insert(*it);
    // What is kept below the backup root shows as the notes of what is kept there.
    Changed(*it, {}, {}, !IsBackup(*it));
  }
  return made;
}

TResult<> TChangeSet::Write(const std::string& path, std::string_view data, const TWriteOptions& options) {
  return WriteGathered(path, std::vector<std::string_view>{data}, options);
}

TResult<> TChangeSet::WriteGathered(const std::string& path, const std::vector<std::string_view>& pieces,
                                    const TWriteOptions& options) {
  const std::string clean = CleanPath(path);
  const auto pending = Pending(clean);
  if (IsTemporary(clean)) return base_.WriteGathered(path, pieces, options);
  // Where the look fails, the write tells why.
  const auto st = base_.Stat(path);
  TBefore before;
  if (st && st->Type == Kind::File) {
    // Read only where it can matter: a file of the same size may hold the data already, and a
    // file kept (of a sane size: others may have blown it up) is one a section may put back.
    const bool keep = options.Backup && st->Size <= UntrustedLimit;
    std::optional<std::string> current;
    if (st->Size == TotalSize(pieces) || keep) {
      if (auto data = base_.Read(path)) current = std::move(*data);
    }
    if (current) {
      if (SameAs(*current, pieces) && (!options.Access || HasAccess(*st, *options.Access))) return {};
      before = {Kind::File, std::move(*current), AccessOf(*st)};
    } else {
      before.Type = Kind::Other;
    }
    if (options.Backup && NeedsBackup(clean)) TRY(BackUp(clean, Kind::File, st->Size, true));
  } else if (st && st->Type != Kind::Absent) {
    before.Type = Kind::Other;
  }
  TRY(base_.WriteGathered(path, pieces, options));
  if (st && st->Type != Kind::File) settled_.insert(clean);
  Changed(clean, std::move(before), pending);
  return {};
}

TResult<> TChangeSet::RemoveAll(const std::string& path, const TWriteOptions& options) {
  const std::string clean = CleanPath(path);
  const auto pending = Pending(clean);
  if (IsTemporary(clean)) return base_.RemoveAll(path, options);
  const auto st = base_.Stat(path);
  if (st && st->Type == Kind::Absent) return base_.RemoveAll(path, options);
  TBefore before{Kind::Other, ""};
  if (st && st->Type == Kind::File && options.Backup && st->Size <= UntrustedLimit) {
    if (auto data = base_.Read(path)) before = {Kind::File, std::move(*data), AccessOf(*st)};
  }
  if (st && options.Backup && NeedsBackup(clean)) TRY(BackUp(clean, st->Type, st->Size, false));
  TRY(base_.RemoveAll(path, options));
  settled_.insert(clean);
  Changed(clean, std::move(before), pending);
  return {};
}

TResult<std::string> TChangeSet::MakeTempFile(const std::string& prefix) {
  auto made = base_.MakeTempFile(prefix);
  if (made) temporaries_.push_back(CleanPath(*made));
  return made;
}

TResult<std::string> TChangeSet::MakeTempDir(const std::string& prefix) {
  auto made = base_.MakeTempDir(prefix);
  if (made) temporaries_.push_back(CleanPath(*made));
  return made;
}

TResult<std::string> TChangeSet::WriteBeside(const std::string& target, std::string_view data,
                                             const TWriteOptions& options, const std::string& staging) {
  auto made = base_.WriteBeside(target, data, options, staging);
  if (made) temporaries_.push_back(CleanPath(*made));
  return made;
}

TResult<> TChangeSet::Replace(const std::string& beside, const std::string& target) {
  const std::string clean = CleanPath(target);
  const auto pending = Pending(clean);
  const auto st = base_.Stat(target);
  TBefore before;
  if (st && st->Type == Kind::File) {
    before.Type = Kind::Other;
    if (st->Size <= UntrustedLimit) {
      if (auto data = base_.Read(target)) before = {Kind::File, std::move(*data), AccessOf(*st)};
    }
    if (NeedsBackup(clean)) TRY(BackUp(clean, Kind::File, st->Size, true));
  } else if (st && st->Type != Kind::Absent) {
    before.Type = Kind::Other;
  }
  TRY(base_.Replace(beside, target));
  std::erase(temporaries_, CleanPath(beside));
  if (st && st->Type == Kind::Absent) settled_.insert(clean);
  Changed(clean, std::move(before), pending);
  return {};
}

void TChangeSet::RemoveTemporaries() {
  // Each is removed while it still counts as a temporary: under -diff that sends the removal to
  // the disk below, where the temporary really is.
  while (!temporaries_.empty()) {
    // A temporary that cannot go is left behind; the run ends either way.
    std::ignore = base_.RemoveAll(temporaries_.back());
    temporaries_.pop_back();
  }
}

TResult<> TChangeSet::RestoreTo(TMark mark, const std::string& path) {
  const std::string clean = CleanPath(path);
  for (size_t i = mark.At; i < changes_.size(); ++i) {
    if (changes_[i].Path != clean) continue;
    const TBefore before = changes_[i].Before;
    if (before.Type == Kind::Absent) return RemoveAll(path);
    if (before.Type == Kind::File) return Write(path, before.Data, {.Access = before.Access});
    return Fail(SysError(ErrorKind::WriteFile, "put back", path, ENOTSUP));
  }
  return {};
}

std::vector<std::string> TChangeSet::MadeSince(TMark mark) const {
  std::vector<std::string> made, seen;
  for (size_t i = mark.At; i < changes_.size(); ++i) {
    const TChange& change = changes_[i];
    if (std::find(seen.begin(), seen.end(), change.Path) != seen.end()) continue;
    seen.push_back(change.Path);
    if (change.Before.Type == Kind::Absent) made.push_back(change.Path);
  }
  return made;
}

TResult<> TChangeSet::RollBackTo(TMark mark) {
  // Each path once, as it was at mark; what was made inside a directory the run made goes
  // before the directory.
  std::vector<std::string> paths;
  for (size_t i = changes_.size(); i > mark.At; --i) {
    if (std::find(paths.begin(), paths.end(), changes_[i - 1].Path) == paths.end()) paths.push_back(changes_[i - 1].Path);
  }
  TResult<> first;
  for (const std::string& path : paths) {
    TResult<> back = RestoreTo(mark, path);
    if (!back && first) first = std::move(back);
  }
  return first;
}

}  // namespace platform
