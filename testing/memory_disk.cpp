#include "testing/memory_disk.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "utils/path.h"

namespace platform {

using utils::CleanPath;
using utils::IsBelow;
namespace {

// The kind of failure of an operation that Fail names.
ErrorKind KindOf(const std::string& op) {
  if (op == "mkdir") return ErrorKind::MakeDir;
  if (op == "write" || op == "temp") return ErrorKind::WriteFile;
  if (op == "remove") return ErrorKind::RemoveFile;
  if (op == "copy") return ErrorKind::CopyFile;
  return ErrorKind::ReadFile;
}

}  // namespace

TMemoryDisk::TMemoryDisk() {
  nodes_["/"] = TNode{Kind::Directory, "", 0755};
  nodes_["/tmp"] = TNode{Kind::Directory, "", 01777};
}

const TMemoryDisk::TNode* TMemoryDisk::Find(const std::string& path) const {
  auto it = nodes_.find(CleanPath(path));
  return it == nodes_.end() ? nullptr : &it->second;
}

TResult<> TMemoryDisk::Injected(const std::string& op, const std::string& path) const {
  auto it = failures_.find({op, CleanPath(path)});
  if (it == failures_.end()) return {};
  return platform::Fail(SysError(KindOf(op), op, path, it->second));
}

bool TMemoryDisk::ParentIsDirectory(const std::string& path) const {
  const TNode* parent = Find(utils::ParentDir(CleanPath(path)));
  return parent != nullptr && parent->Type == Kind::Directory;
}

void TMemoryDisk::Put(const std::string& path, std::string_view data, mode_t mode) {
  PutDir(utils::ParentDir(CleanPath(path)));
  nodes_[CleanPath(path)] = TNode{Kind::File, std::string(data), mode, Clock++};
}

void TMemoryDisk::PutDir(const std::string& path, mode_t mode) {
  const std::string clean = CleanPath(path);
  if (clean != "/" && clean != ".") PutDir(utils::ParentDir(clean));
  auto& node = nodes_[clean];
  if (node.Type != Kind::Directory) node = TNode{Kind::Directory, "", mode};
}

std::optional<std::string> TMemoryDisk::Get(const std::string& path) const {
  const TNode* node = Find(path);
  if (node == nullptr || node->Type != Kind::File) return std::nullopt;
  return node->Data;
}

Kind TMemoryDisk::TypeOf(const std::string& path) const {
  const TNode* node = Find(path);
  return node == nullptr ? Kind::Absent : node->Type;
}

mode_t TMemoryDisk::ModeOf(const std::string& path) const {
  const TNode* node = Find(path);
  return node == nullptr ? 0 : node->Mode;
}

std::pair<uid_t, gid_t> TMemoryDisk::OwnerOf(const std::string& path) const {
  const TNode* node = Find(path);
  return node == nullptr ? std::pair<uid_t, gid_t>{0, 0} : std::pair{node->Owner, node->Group};
}

void TMemoryDisk::Chown(const std::string& path, mode_t mode, uid_t owner, gid_t group) {
  auto it = nodes_.find(CleanPath(path));
  if (it == nodes_.end()) return;
  it->second.Mode = mode;
  it->second.Owner = owner;
  it->second.Group = group;
}

std::vector<std::string> TMemoryDisk::Paths() const {
  std::vector<std::string> out;
  for (const auto& [path, node] : nodes_) out.push_back(path);
  return out;
}

void TMemoryDisk::Fail(const std::string& op, const std::string& path, int err) {
  failures_[{op, CleanPath(path)}] = err;
}

TResult<TStat> TMemoryDisk::Stat(const std::string& path) {
  TRY(Injected("stat", path));
  const TNode* node = Find(path);
  if (node == nullptr) return TStat{};
  return TStat{node->Type, node->Data.size(), node->Mode, node->Owner, node->Group, node->Mtime};
}

TResult<std::unique_ptr<TFileReader>> TMemoryDisk::Open(const std::string& path) {
  TRY_VALUE(const std::string data, Read(path));
  return StringReader(data);
}

TResult<std::string> TMemoryDisk::Read(const std::string& path) {
  TRY(Injected("read", path));
  const TNode* node = Find(path);
  if (node == nullptr) return platform::Fail(SysError(ErrorKind::ReadFile, "open", path, ENOENT));
  if (node->Type == Kind::Directory) return platform::Fail(SysError(ErrorKind::ReadFile, "read", path, EISDIR));
  return node->Data;
}

TResult<std::vector<std::string>> TMemoryDisk::List(const std::string& dir) {
  TRY(Injected("list", dir));
  const std::string clean = CleanPath(dir);
  const TNode* node = Find(clean);
  if (node == nullptr) return platform::Fail(SysError(ErrorKind::ReadFile, "list", dir, ENOENT));
  if (node->Type != Kind::Directory) return platform::Fail(SysError(ErrorKind::ReadFile, "list", dir, ENOTDIR));
  std::vector<std::string> names;
  for (const auto& [path, child] : nodes_) {
    if (IsBelow(path, clean) && path.find('/', clean.size() + 1) == std::string::npos) {
      names.push_back(utils::BaseName(path));
    }
  }
  return names;
}

TResult<> TMemoryDisk::MakeDirs(const std::string& dir, mode_t mode) {
  const std::string clean = CleanPath(dir);
  TRY(Injected("mkdir", clean));
  const TNode* node = Find(clean);
  if (node != nullptr) {
    if (node->Type == Kind::Directory) return {};
    return platform::Fail(SysError(ErrorKind::MakeDir, "mkdir", dir, ENOTDIR));
  }
  if (clean != "/" && clean != ".") TRY(MakeDirs(utils::ParentDir(clean), mode));
  nodes_[clean] = TNode{Kind::Directory, "", static_cast<mode_t>(mode & ~Umask)};
  Changed(clean);
  return {};
}

TResult<> TMemoryDisk::Write(const std::string& path, std::string_view data, const TWriteOptions& options) {
  TRY(Injected("write", path));
  const std::string clean = CleanPath(path);
  if (!ParentIsDirectory(clean)) return platform::Fail(SysError(ErrorKind::WriteFile, "open", path, ENOENT));
  auto it = nodes_.find(clean);
  if (it != nodes_.end()) {
    if (it->second.Type == Kind::Directory) return platform::Fail(SysError(ErrorKind::WriteFile, "open", path, EISDIR));
    it->second.Type = Kind::File;
    it->second.Data = std::string(data);
    it->second.Mtime = Clock++;
  } else {
    it = nodes_.emplace(clean, TNode{Kind::File, std::string(data), static_cast<mode_t>(options.NewMode & ~Umask), Clock++}).first;
  }
  if (options.Access) {
    it->second.Mode = options.Access->Mode;
    it->second.Owner = options.Access->Owner;
    it->second.Group = options.Access->Group;
  }
  Changed(clean);
  return {};
}

TResult<> TMemoryDisk::RemoveAll(const std::string& path, const TWriteOptions&) {
  TRY(Injected("remove", path));
  const std::string clean = CleanPath(path);
  if (nodes_.erase(clean) == 0) return {};
  for (auto it = nodes_.begin(); it != nodes_.end();) {
    it = IsBelow(it->first, clean) ? nodes_.erase(it) : std::next(it);
  }
  Changed(clean);
  return {};
}

TResult<std::string> TMemoryDisk::MakeTempFile(const std::string& prefix) {
  TRY(Injected("temp", prefix));
  const std::string name = prefix + "." + std::to_string(++serial_);
  if (!ParentIsDirectory(name)) return platform::Fail(SysError(ErrorKind::WriteFile, "create", prefix + ".*", ENOENT));
  nodes_[CleanPath(name)] = TNode{Kind::File, "", 0600};
  return name;
}

TResult<std::string> TMemoryDisk::MakeTempDir(const std::string& prefix) {
  TRY(Injected("temp", prefix));
  const std::string name = prefix + "." + std::to_string(++serial_);
  if (!ParentIsDirectory(name)) return platform::Fail(SysError(ErrorKind::MakeDir, "create", prefix + ".*", ENOENT));
  nodes_[CleanPath(name)] = TNode{Kind::Directory, "", 0755};
  return name;
}

TResult<std::string> TMemoryDisk::WriteBeside(const std::string& target, std::string_view data,
                                              const TWriteOptions& options, const std::string& staging) {
  TRY(Injected("write", target));
  const std::string clean = CleanPath(target);
  if (!ParentIsDirectory(clean)) return platform::Fail(SysError(ErrorKind::WriteFile, "open", target, ENOENT));
  const TNode* existing = Find(clean);
  if (existing != nullptr && existing->Type != Kind::File) {
    return platform::Fail(SysError(ErrorKind::WriteFile, "open", target, EISDIR));
  }
  const std::string dir = staging.empty() ? utils::ParentDir(clean) : CleanPath(staging);
  if (TypeOf(dir) != Kind::Directory) return platform::Fail(SysError(ErrorKind::WriteFile, "open", target, ENOENT));
  const std::string name = staging.empty()
                               ? dir + "/." + utils::BaseName(clean) + "." + std::to_string(++serial_) + ".tmp"
                               : dir + "/." + std::to_string(++serial_) + "." + utils::BaseName(clean);
  TNode node = existing != nullptr ? *existing : TNode{Kind::File, "", static_cast<mode_t>(0666 & ~Umask)};
  node.Data = std::string(data);
  node.Mtime = Clock++;
  if (options.Access) {
    node.Mode = options.Access->Mode;
    node.Owner = options.Access->Owner;
    node.Group = options.Access->Group;
  }
  nodes_[name] = std::move(node);
  return name;
}

TResult<> TMemoryDisk::Replace(const std::string& beside, const std::string& target) {
  TRY(Injected("write", target));
  auto it = nodes_.find(CleanPath(beside));
  if (it == nodes_.end()) return platform::Fail(SysError(ErrorKind::WriteFile, "rename", target, ENOENT));
  TNode node = it->second;
  nodes_.erase(it);
  const std::string clean = CleanPath(target);
  nodes_[clean] = node;
  Changed(clean);
  return {};
}

TResult<Copied> TMemoryDisk::Copy(const std::string& from, const std::string& to, bool, uint64_t limit) {
  TRY(Injected("copy", from));
  const std::string source = CleanPath(from);
  const std::string target = CleanPath(to);
  const TNode* node = Find(source);
  if (node == nullptr || node->Type == Kind::Other) return Copied::Nothing;
  if (Find(target) != nullptr) return platform::Fail(SysError(ErrorKind::CopyFile, "back up", to, EEXIST));
  if (!ParentIsDirectory(target)) return platform::Fail(SysError(ErrorKind::CopyFile, "back up", to, ENOENT));
  if (node->Type == Kind::File && node->Data.size() > limit) return Copied::TooLarge;
  std::vector<std::pair<std::string, TNode>> copies = {{target, *node}};
  for (auto it = nodes_.upper_bound(source + "/"); it != nodes_.end() && IsBelow(it->first, source); ++it) {
    const std::string rest = it->first.substr(source.size());
    if (std::count(rest.begin(), rest.end(), '/') > kMaxDepth) return Copied::TooDeep;
    copies.emplace_back(target + rest, it->second);
  }
  if (node->Type == Kind::Directory && copies.size() == 1) return Copied::Nothing;
  for (auto& [path, copy] : copies) nodes_[path] = copy;
  Changed(target);
  return Copied::Yes;
}

TResult<> TMemoryDisk::MakePrivateDir(const std::string& dir) {
  const std::string clean = CleanPath(dir);
  TRY(MakeDirs(utils::ParentDir(clean), 0755));
  TRY(MakeDirs(clean, 0700));
  nodes_[clean].Mode = 0700;
  return {};
}

}  // namespace platform
