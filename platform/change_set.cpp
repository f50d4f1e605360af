#include "platform/change_set.h"

#include <re2/re2.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <limits>
#include <tuple>

#include "logging/logger.h"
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

TChangeSet::TChangeSet(TDisk& base, TPreviewJournal& journal, std::string backupRoot)
    : base_(base), journal_(&journal), backupRoot_(CleanPath(backupRoot)) {}

TChangeSet::~TChangeSet() { RemoveTemporaries(); }

bool TChangeSet::IsTemporary(const std::string& clean) const {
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

Error TChangeSet::BackUp(const std::string& clean, Kind type, uint64_t size, bool follow) {
  if (type != Kind::File && type != Kind::Directory) return std::nullopt;
  // An empty directory holds nothing to keep.
  if (type == Kind::Directory) {
    auto [names, err] = base_.List(clean);
    if (!err && names.empty()) return std::nullopt;
  }
  if (journal_ != nullptr) {
    // Nothing is copied under -diff: the report says what would be.
    journal_->Note(T("would back up") + " " + clean);
    settled_.insert(clean);
    return std::nullopt;
  }

  // What lies in a directory that others can write to is theirs to blow up: it is kept only up
  // to a size.
  uint64_t limit = std::numeric_limits<uint64_t>::max();
  if (auto [dir, err] = base_.Stat(utils::ParentDir(clean)); err || OthersWrite(dir)) limit = UntrustedLimit;
  auto skip = [&](const std::string& why) {
    logging::Alert({std::nullopt, "warn", why + ": " + clean});
    settled_.insert(clean);
    return std::nullopt;
  };
  if (type == Kind::File && size > limit) return skip(T("not backed up, too large for a directory that others can write to"));

  if (Error err = base_.MakePrivateDir(backupRoot_)) return err;
  const std::string parent = utils::ParentDir(clean);
  const std::string to = parent == "/" ? backupRoot_ : backupRoot_ + parent;
  if (Error err = base_.MakeDirs(to, 0700)) return err;

  // A new name that sorts after every backup of the path, so that the pruning below never takes
  // the newest: a counter above the highest for a second backup in the same second (the name of
  // one pruned earlier in that second is not taken again), the newest's stamp where the clock
  // went back.
  const std::string base = utils::BaseName(clean);
  auto [names, listErr] = base_.List(to);
  if (listErr) return listErr;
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
    auto [st, statErr] = base_.Stat(copy);
    if (statErr) return statErr;
    if (st.Type == Kind::Absent) break;
  }
  auto [copied, copyErr] = base_.Copy(clean, copy, follow, limit);
  if (copyErr) return copyErr;
  switch (copied) {
    case Copied::Nothing: return std::nullopt;
    case Copied::TooLarge: return skip(T("not backed up, too large for a directory that others can write to"));
    case Copied::TooDeep: return skip(Tf("not backed up, more than %s levels deep", std::to_string(kMaxDepth)));
    case Copied::Yes: break;
  }

  auto [after, afterErr] = base_.List(to);
  const std::vector<TBackupName> all = BackupsOf(after, base);
  for (size_t i = 0; i + kBackupsKept < all.size(); ++i) base_.RemoveAll(to + "/" + std::get<2>(all[i]));
  settled_.insert(clean);
  logging::Alert({std::nullopt, "info", T("backup") + ": " + copy});
  return std::nullopt;
}

Error TChangeSet::MakeDirs(const std::string& dir, mode_t mode) {
  const std::string clean = CleanPath(dir);
  if (IsTemporary(clean)) return base_.MakeDirs(dir, mode);
  // What is missing before is made by this run: nothing of it needs a backup.
  std::vector<std::string> missing;
  for (std::string up = clean;; up = utils::ParentDir(up)) {
    auto [st, err] = base_.Stat(up);
    if (err || st.Type != Kind::Absent) break;
    missing.push_back(up);
    if (up == "/" || up == ".") break;
  }
  const Error err = base_.MakeDirs(dir, mode);
  for (auto it = missing.rbegin(); it != missing.rend(); ++it) {
    if (err) {
      auto [st, statErr] = base_.Stat(*it);
      if (statErr || st.Type != Kind::Directory) break;
    }
    settled_.insert(*it);
    // What is kept below the backup root shows as the notes of what is kept there.
    Changed(*it, {}, {}, !IsBackup(*it));
  }
  return err;
}

Error TChangeSet::Write(const std::string& path, std::string_view data, const TWriteOptions& options) {
  return WriteGathered(path, std::vector<std::string_view>{data}, options);
}

Error TChangeSet::WriteGathered(const std::string& path, const std::vector<std::string_view>& pieces,
                                const TWriteOptions& options) {
  const std::string clean = CleanPath(path);
  const auto pending = Pending(clean);
  if (IsTemporary(clean)) return base_.WriteGathered(path, pieces, options);
  // Where the look fails, the write tells why.
  auto [st, statErr] = base_.Stat(path);
  TBefore before;
  if (!statErr && st.Type == Kind::File) {
    // Read only where it can matter: a file of the same size may hold the data already, and a
    // file kept (of a sane size: others may have blown it up) is one a section may put back.
    std::string current;
    const bool keep = options.Backup && st.Size <= UntrustedLimit;
    if ((st.Size == TotalSize(pieces) || keep) && !base_.Read(path, current)) {
      if (SameAs(current, pieces)) return std::nullopt;
      before = {Kind::File, std::move(current)};
    } else {
      before.Type = Kind::Other;
    }
    if (options.Backup && NeedsBackup(clean)) {
      if (Error err = BackUp(clean, Kind::File, st.Size, true)) return err;
    }
  } else if (!statErr && st.Type != Kind::Absent) {
    before.Type = Kind::Other;
  }
  if (Error err = base_.WriteGathered(path, pieces, options)) return err;
  if (!statErr && st.Type != Kind::File) settled_.insert(clean);
  Changed(clean, std::move(before), pending);
  return std::nullopt;
}

Error TChangeSet::RemoveAll(const std::string& path, const TWriteOptions& options) {
  const std::string clean = CleanPath(path);
  const auto pending = Pending(clean);
  if (IsTemporary(clean)) return base_.RemoveAll(path, options);
  auto [st, statErr] = base_.Stat(path);
  if (!statErr && st.Type == Kind::Absent) return base_.RemoveAll(path, options);
  TBefore before{Kind::Other, ""};
  if (!statErr && st.Type == Kind::File && options.Backup && st.Size <= UntrustedLimit && !base_.Read(path, before.Data)) {
    before.Type = Kind::File;
  }
  if (!statErr && options.Backup && NeedsBackup(clean)) {
    if (Error err = BackUp(clean, st.Type, st.Size, false)) return err;
  }
  if (Error err = base_.RemoveAll(path, options)) return err;
  settled_.insert(clean);
  Changed(clean, std::move(before), pending);
  return std::nullopt;
}

std::pair<std::string, Error> TChangeSet::MakeTempFile(const std::string& prefix) {
  auto made = base_.MakeTempFile(prefix);
  if (!made.second) temporaries_.push_back(CleanPath(made.first));
  return made;
}

std::pair<std::string, Error> TChangeSet::MakeTempDir(const std::string& prefix) {
  auto made = base_.MakeTempDir(prefix);
  if (!made.second) temporaries_.push_back(CleanPath(made.first));
  return made;
}

std::pair<std::string, Error> TChangeSet::WriteBeside(const std::string& target, std::string_view data) {
  auto made = base_.WriteBeside(target, data);
  if (!made.second) temporaries_.push_back(CleanPath(made.first));
  return made;
}

Error TChangeSet::Replace(const std::string& beside, const std::string& target) {
  const std::string clean = CleanPath(target);
  const auto pending = Pending(clean);
  auto [st, statErr] = base_.Stat(target);
  TBefore before;
  if (!statErr && st.Type == Kind::File) {
    before.Type = st.Size <= UntrustedLimit && !base_.Read(target, before.Data) ? Kind::File : Kind::Other;
    if (NeedsBackup(clean)) {
      if (Error err = BackUp(clean, Kind::File, st.Size, true)) return err;
    }
  } else if (!statErr && st.Type != Kind::Absent) {
    before.Type = Kind::Other;
  }
  if (Error err = base_.Replace(beside, target)) return err;
  std::erase(temporaries_, CleanPath(beside));
  if (!statErr && st.Type == Kind::Absent) settled_.insert(clean);
  Changed(clean, std::move(before), pending);
  return std::nullopt;
}

void TChangeSet::RemoveTemporaries() {
  while (!temporaries_.empty()) {
    const std::string temporary = temporaries_.back();
    temporaries_.pop_back();
    base_.RemoveAll(temporary);
  }
}

Error TChangeSet::RestoreTo(TMark mark, const std::string& path) {
  const std::string clean = CleanPath(path);
  for (size_t i = mark.At; i < changes_.size(); ++i) {
    if (changes_[i].Path != clean) continue;
    const TBefore before = changes_[i].Before;
    if (before.Type == Kind::Absent) return RemoveAll(path);
    if (before.Type == Kind::File) return Write(path, before.Data);
    return utils::SysError("put back", path, ENOTSUP);
  }
  return std::nullopt;
}

}  // namespace platform
