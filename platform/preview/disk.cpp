#include "platform/preview/disk.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "utils/path.h"

namespace platform {

using utils::CleanPath;
using utils::IsBelow;

namespace {

// The text every path below dir begins with.
std::string Inside(const std::string& dir) { return dir == "/" ? dir : dir + "/"; }

mode_t CurrentUmask() {
  const mode_t mask = ::umask(0);
  ::umask(mask);
  return mask;
}

}  // namespace

TPreviewDisk::TPreviewDisk(TDisk& base) : base_(base), umask_(CurrentUmask()) {}

void TPreviewDisk::AskTemporaries(std::function<bool(const std::string& path)> isTemporary) {
  isTemporary_ = std::move(isTemporary);
}

std::pair<TPreviewDisk::Says, const TPreviewDisk::TNode*> TPreviewDisk::Look(const std::string& clean) const {
  if (auto it = kept_.find(clean); it != kept_.end()) {
    return it->second.Type == Kind::Absent ? std::pair{Says::Absent, nullptr} : std::pair{Says::Node, &it->second};
  }
  // Below anything the run made or removed, nothing of the base shows.
  for (std::string up = clean; up != "/" && up != ".";) {
    up = utils::ParentDir(up);
    if (kept_.count(up)) return {Says::Absent, nullptr};
  }
  return {Says::Base, nullptr};
}

TResult<TStat> TPreviewDisk::Stat(const std::string& path) {
  const std::string clean = CleanPath(path);
  if (IsTemporary(clean)) return base_.Stat(path);
  auto [says, node] = Look(clean);
  if (says == Says::Base) return base_.Stat(path);
  if (says == Says::Absent) return TStat{};
  return TStat{node->Type, node->Data.size(), node->Mode, 0, 0};
}

TResult<std::unique_ptr<TFileReader>> TPreviewDisk::Open(const std::string& path) {
  const std::string clean = CleanPath(path);
  if (IsTemporary(clean)) return base_.Open(path);
  auto [says, node] = Look(clean);
  if (says == Says::Base) return base_.Open(path);
  if (says == Says::Absent) return Fail(SysError(ErrorKind::ReadFile, "open", path, ENOENT));
  if (node->Type == Kind::Directory) return Fail(SysError(ErrorKind::ReadFile, "read", path, EISDIR));
  return StringReader(node->Data);
}

TResult<std::string> TPreviewDisk::Read(const std::string& path) {
  const std::string clean = CleanPath(path);
  if (IsTemporary(clean)) return base_.Read(path);
  auto [says, node] = Look(clean);
  if (says == Says::Base) return base_.Read(path);
  if (says == Says::Absent) return Fail(SysError(ErrorKind::ReadFile, "open", path, ENOENT));
  if (node->Type == Kind::Directory) return Fail(SysError(ErrorKind::ReadFile, "read", path, EISDIR));
  return node->Data;
}

TResult<std::unique_ptr<TMappedFile>> TPreviewDisk::Map(const std::string& path) {
  const std::string clean = CleanPath(path);
  if (IsTemporary(clean) || Look(clean).first == Says::Base) return base_.Map(path);
  return TDisk::Map(path);
}

TResult<std::vector<std::string>> TPreviewDisk::List(const std::string& dir) {
  const std::string clean = CleanPath(dir);
  if (IsTemporary(clean)) return base_.List(dir);
  auto [says, node] = Look(clean);
  if (says == Says::Absent) return Fail(SysError(ErrorKind::ReadFile, "list", dir, ENOENT));
  if (says == Says::Node && node->Type != Kind::Directory) return Fail(SysError(ErrorKind::ReadFile, "list", dir, ENOTDIR));
  std::vector<std::string> names;
  if (says == Says::Base) {
    TRY_VALUE(names, base_.List(dir));
  }
  // Direct children the run made or removed.
  const std::string inside = Inside(clean);
  for (auto it = kept_.lower_bound(inside); it != kept_.end() && IsBelow(it->first, clean); ++it) {
    if (it->first.find('/', inside.size()) != std::string::npos) continue;
    const std::string name = utils::BaseName(it->first);
    auto at = std::lower_bound(names.begin(), names.end(), name);
    const bool listed = at != names.end() && *at == name;
    if (it->second.Type == Kind::Absent && listed) names.erase(at);
    if (it->second.Type != Kind::Absent && !listed) names.insert(at, name);
  }
  return names;
}

TResult<> TPreviewDisk::MakeDirs(const std::string& dir, mode_t mode) {
  const std::string clean = CleanPath(dir);
  if (IsTemporary(clean)) return base_.MakeDirs(dir, mode);
  if (clean != "/" && clean != ".") TRY(MakeDirs(utils::ParentDir(clean), mode));
  TRY_VALUE(const TStat st, Stat(clean));
  if (st.Type == Kind::Directory) return {};
  if (st.Type != Kind::Absent) return Fail(SysError(ErrorKind::MakeDir, "mkdir", clean, ENOTDIR));
  // A name that is there but leads nowhere, a dangling link, makes mkdir fail on the disk too.
  if (Look(clean).first == Says::Base) {
    const auto names = base_.List(utils::ParentDir(clean));
    if (names && std::binary_search(names->begin(), names->end(), utils::BaseName(clean))) {
      return Fail(SysError(ErrorKind::MakeDir, "mkdir", clean, EEXIST));
    }
  }
  kept_[clean] = TNode{Kind::Directory, "", static_cast<mode_t>(mode & ~umask_)};
  return {};
}

TResult<> TPreviewDisk::Write(const std::string& path, std::string_view data, const TWriteOptions& options) {
  const std::string clean = CleanPath(path);
  if (IsTemporary(clean)) return base_.Write(path, data, options);
  TRY_VALUE(const TStat parent, Stat(utils::ParentDir(clean)));
  if (parent.Type != Kind::Directory) {
    return Fail(SysError(ErrorKind::WriteFile, "open", path, parent.Type == Kind::Absent ? ENOENT : ENOTDIR));
  }
  TRY_VALUE(const TStat st, Stat(clean));
  if (st.Type == Kind::Directory) return Fail(SysError(ErrorKind::WriteFile, "open", path, EISDIR));
  const mode_t mode = options.Access             ? options.Access->Mode
                      : st.Type == Kind::Absent ? static_cast<mode_t>(options.NewMode & ~umask_)
                                                : st.Mode;
  kept_[clean] = TNode{Kind::File, std::string(data), mode};
  return {};
}

TResult<> TPreviewDisk::RemoveAll(const std::string& path, const TWriteOptions& options) {
  const std::string clean = CleanPath(path);
  if (IsTemporary(clean)) return base_.RemoveAll(path, options);
  TRY_VALUE(const TStat st, Stat(clean));
  if (st.Type == Kind::Absent) return {};
  for (auto it = kept_.lower_bound(Inside(clean)); it != kept_.end() && IsBelow(it->first, clean);) it = kept_.erase(it);
  kept_[clean] = TNode{};
  return {};
}

TResult<std::string> TPreviewDisk::WriteBeside(const std::string& target, std::string_view data,
                                              const TWriteOptions& options, const std::string& staging) {
  const auto there = staging.empty() ? TResult<TStat>(TStat{}) : base_.Stat(staging);
  const bool made = there && there->Type == Kind::Directory;
  // Named as in the staging directory, so that the check takes it as it would take that one.
  return base_.WriteBeside(target, data, options, made || staging.empty() ? staging : utils::ParentDir(CleanPath(target)));
}

// The file made beside goes, and its content is kept as target's, as a write would keep it.
TResult<> TPreviewDisk::Replace(const std::string& beside, const std::string& target) {
  TRY_VALUE(const std::string data, base_.Read(beside));
  // One that cannot be removed stays a hidden, inert file: what -diff shows is the kept content.
  std::ignore = base_.RemoveAll(beside);
  return Write(target, data);
}

TResult<Copied> TPreviewDisk::Copy(const std::string&, const std::string& to, bool, uint64_t) {
  return Fail(SysError(ErrorKind::CopyFile, "back up", to, ENOTSUP));
}

TResult<> TPreviewDisk::MakePrivateDir(const std::string& dir) {
  return Fail(SysError(ErrorKind::MakeDir, "mkdir", dir, ENOTSUP));
}

}  // namespace platform
