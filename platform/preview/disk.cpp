#include "platform/preview/disk.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "utils/path.h"

namespace platform {

using utils::CleanPath;
using utils::IsBelow;
using utils::SysError;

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

bool TPreviewDisk::IsTemporary(const std::string& clean) const {
  return std::any_of(temporaries_.begin(), temporaries_.end(),
                     [&](const std::string& t) { return clean == t || IsBelow(clean, t); });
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

std::pair<TStat, Error> TPreviewDisk::Stat(const std::string& path) {
  const std::string clean = CleanPath(path);
  if (IsTemporary(clean)) return base_.Stat(path);
  auto [says, node] = Look(clean);
  if (says == Says::Base) return base_.Stat(path);
  if (says == Says::Absent) return {TStat{}, std::nullopt};
  return {TStat{node->Type, node->Data.size(), node->Mode, 0, 0}, std::nullopt};
}

std::pair<std::unique_ptr<TFileReader>, Error> TPreviewDisk::Open(const std::string& path) {
  const std::string clean = CleanPath(path);
  if (IsTemporary(clean)) return base_.Open(path);
  auto [says, node] = Look(clean);
  if (says == Says::Base) return base_.Open(path);
  if (says == Says::Absent) return {nullptr, SysError("open", path, ENOENT)};
  if (node->Type == Kind::Directory) return {nullptr, SysError("read", path, EISDIR)};
  return {StringReader(node->Data), std::nullopt};
}

Error TPreviewDisk::Read(const std::string& path, std::string& out) {
  const std::string clean = CleanPath(path);
  if (IsTemporary(clean)) return base_.Read(path, out);
  auto [says, node] = Look(clean);
  if (says == Says::Base) return base_.Read(path, out);
  if (says == Says::Absent) return SysError("open", path, ENOENT);
  if (node->Type == Kind::Directory) return SysError("read", path, EISDIR);
  out = node->Data;
  return std::nullopt;
}

std::pair<std::unique_ptr<TMappedFile>, Error> TPreviewDisk::Map(const std::string& path) {
  const std::string clean = CleanPath(path);
  if (IsTemporary(clean) || Look(clean).first == Says::Base) return base_.Map(path);
  return TDisk::Map(path);
}

std::pair<std::vector<std::string>, Error> TPreviewDisk::List(const std::string& dir) {
  const std::string clean = CleanPath(dir);
  if (IsTemporary(clean)) return base_.List(dir);
  auto [says, node] = Look(clean);
  if (says == Says::Absent) return {{}, SysError("list", dir, ENOENT)};
  if (says == Says::Node && node->Type != Kind::Directory) return {{}, SysError("list", dir, ENOTDIR)};
  std::vector<std::string> names;
  if (says == Says::Base) {
    auto [baseNames, err] = base_.List(dir);
    if (err) return {{}, err};
    names = std::move(baseNames);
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
  return {names, std::nullopt};
}

Error TPreviewDisk::MakeDirs(const std::string& dir, mode_t mode) {
  const std::string clean = CleanPath(dir);
  if (IsTemporary(clean)) return base_.MakeDirs(dir, mode);
  if (clean != "/" && clean != ".") {
    if (Error err = MakeDirs(utils::ParentDir(clean), mode)) return err;
  }
  auto [st, err] = Stat(clean);
  if (err) return err;
  if (st.Type == Kind::Directory) return std::nullopt;
  if (st.Type != Kind::Absent) return SysError("mkdir", clean, ENOTDIR);
  // A name that is there but leads nowhere, a dangling link, makes mkdir fail on the disk too.
  if (Look(clean).first == Says::Base) {
    auto [names, listErr] = base_.List(utils::ParentDir(clean));
    if (!listErr && std::binary_search(names.begin(), names.end(), utils::BaseName(clean))) {
      return SysError("mkdir", clean, EEXIST);
    }
  }
  kept_[clean] = TNode{Kind::Directory, "", static_cast<mode_t>(mode & ~umask_)};
  return std::nullopt;
}

Error TPreviewDisk::Write(const std::string& path, std::string_view data, const TWriteOptions& options) {
  const std::string clean = CleanPath(path);
  if (IsTemporary(clean)) return base_.Write(path, data, options);
  auto [parent, parentErr] = Stat(utils::ParentDir(clean));
  if (parentErr) return parentErr;
  if (parent.Type != Kind::Directory) return SysError("open", path, parent.Type == Kind::Absent ? ENOENT : ENOTDIR);
  auto [st, err] = Stat(clean);
  if (err) return err;
  if (st.Type == Kind::Directory) return SysError("open", path, EISDIR);
  const mode_t mode = st.Type == Kind::Absent ? static_cast<mode_t>(options.NewMode & ~umask_) : st.Mode;
  kept_[clean] = TNode{Kind::File, std::string(data), mode};
  return std::nullopt;
}

Error TPreviewDisk::RemoveAll(const std::string& path, const TWriteOptions& options) {
  const std::string clean = CleanPath(path);
  if (IsTemporary(clean)) return base_.RemoveAll(path, options);
  auto [st, err] = Stat(clean);
  if (err) return err;
  if (st.Type == Kind::Absent) return std::nullopt;
  for (auto it = kept_.lower_bound(Inside(clean)); it != kept_.end() && IsBelow(it->first, clean);) it = kept_.erase(it);
  kept_[clean] = TNode{};
  return std::nullopt;
}

std::pair<std::string, Error> TPreviewDisk::MakeTempFile(const std::string& prefix) {
  auto made = base_.MakeTempFile(prefix);
  if (!made.second) temporaries_.push_back(CleanPath(made.first));
  return made;
}

std::pair<std::string, Error> TPreviewDisk::MakeTempDir(const std::string& prefix) {
  auto made = base_.MakeTempDir(prefix);
  if (!made.second) temporaries_.push_back(CleanPath(made.first));
  return made;
}


std::pair<std::string, Error> TPreviewDisk::WriteBeside(const std::string& target, std::string_view data) {
  auto made = base_.WriteBeside(target, data);
  if (!made.second) temporaries_.push_back(CleanPath(made.first));
  return made;
}

// The file made beside goes, and its content is kept as target's, as a write would keep it.
Error TPreviewDisk::Replace(const std::string& beside, const std::string& target) {
  std::string data;
  if (Error err = base_.Read(beside, data)) return err;
  base_.RemoveAll(beside);
  std::erase(temporaries_, CleanPath(beside));
  return Write(target, data);
}

std::pair<Copied, Error> TPreviewDisk::Copy(const std::string&, const std::string& to, bool, uint64_t) {
  return {Copied::Nothing, SysError("back up", to, ENOTSUP)};
}

Error TPreviewDisk::MakePrivateDir(const std::string& dir) { return SysError("mkdir", dir, ENOTSUP); }

}  // namespace platform
