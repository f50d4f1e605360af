#include "testing/memory_disk.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "utils/path.h"

namespace platform {

using utils::CleanPath;
using utils::IsBelow;
using utils::SysError;

namespace {



}  // namespace

TMemoryDisk::TMemoryDisk() {
  nodes_["/"] = TNode{Kind::Directory, "", 0755};
  nodes_["/tmp"] = TNode{Kind::Directory, "", 01777};
}

const TMemoryDisk::TNode* TMemoryDisk::Find(const std::string& path) const {
  auto it = nodes_.find(CleanPath(path));
  return it == nodes_.end() ? nullptr : &it->second;
}

Error TMemoryDisk::Failure(const std::string& op, const std::string& path) const {
  auto it = failures_.find({op, CleanPath(path)});
  if (it == failures_.end()) return std::nullopt;
  return SysError(op, path, it->second);
}

bool TMemoryDisk::ParentIsDirectory(const std::string& path) const {
  const TNode* parent = Find(utils::ParentDir(CleanPath(path)));
  return parent != nullptr && parent->Type == Kind::Directory;
}

void TMemoryDisk::Put(const std::string& path, std::string_view data, mode_t mode) {
  PutDir(utils::ParentDir(CleanPath(path)));
  nodes_[CleanPath(path)] = TNode{Kind::File, std::string(data), mode};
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

std::vector<std::string> TMemoryDisk::Paths() const {
  std::vector<std::string> out;
  for (const auto& [path, node] : nodes_) out.push_back(path);
  return out;
}

void TMemoryDisk::Fail(const std::string& op, const std::string& path, int err) {
  failures_[{op, CleanPath(path)}] = err;
}

std::pair<TStat, Error> TMemoryDisk::Stat(const std::string& path) {
  if (Error err = Failure("stat", path)) return {TStat{}, err};
  const TNode* node = Find(path);
  if (node == nullptr) return {TStat{}, std::nullopt};
  return {TStat{node->Type, node->Data.size(), node->Mode, 0, 0}, std::nullopt};
}

std::pair<std::unique_ptr<TFileReader>, Error> TMemoryDisk::Open(const std::string& path) {
  if (Error err = Failure("read", path)) return {nullptr, err};
  const TNode* node = Find(path);
  if (node == nullptr) return {nullptr, SysError("open", path, ENOENT)};
  if (node->Type == Kind::Directory) return {nullptr, SysError("read", path, EISDIR)};
  return {StringReader(node->Data), std::nullopt};
}

Error TMemoryDisk::Read(const std::string& path, std::string& out) {
  if (Error err = Failure("read", path)) return err;
  const TNode* node = Find(path);
  if (node == nullptr) return SysError("open", path, ENOENT);
  if (node->Type == Kind::Directory) return SysError("read", path, EISDIR);
  out = node->Data;
  return std::nullopt;
}

std::pair<std::vector<std::string>, Error> TMemoryDisk::List(const std::string& dir) {
  if (Error err = Failure("list", dir)) return {{}, err};
  const std::string clean = CleanPath(dir);
  const TNode* node = Find(clean);
  if (node == nullptr) return {{}, SysError("list", dir, ENOENT)};
  if (node->Type != Kind::Directory) return {{}, SysError("list", dir, ENOTDIR)};
  std::vector<std::string> names;
  for (const auto& [path, child] : nodes_) {
    if (IsBelow(path, clean) && path.find('/', clean.size() + 1) == std::string::npos) {
      names.push_back(utils::BaseName(path));
    }
  }
  return {names, std::nullopt};
}

Error TMemoryDisk::MakeDirs(const std::string& dir, mode_t mode) {
  const std::string clean = CleanPath(dir);
  if (Error err = Failure("mkdir", clean)) return err;
  const TNode* node = Find(clean);
  if (node != nullptr) return node->Type == Kind::Directory ? Error{} : Error{SysError("mkdir", dir, ENOTDIR)};
  if (clean != "/" && clean != ".") {
    if (Error err = MakeDirs(utils::ParentDir(clean), mode)) return err;
  }
  nodes_[clean] = TNode{Kind::Directory, "", static_cast<mode_t>(mode & ~Umask)};
  Changed(clean);
  return std::nullopt;
}

Error TMemoryDisk::Write(const std::string& path, std::string_view data, const TWriteOptions& options) {
  if (Error err = Failure("write", path)) return err;
  const std::string clean = CleanPath(path);
  if (!ParentIsDirectory(clean)) return SysError("open", path, ENOENT);
  auto it = nodes_.find(clean);
  if (it != nodes_.end()) {
    if (it->second.Type == Kind::Directory) return SysError("open", path, EISDIR);
    it->second.Type = Kind::File;
    it->second.Data = std::string(data);
  } else {
    nodes_[clean] = TNode{Kind::File, std::string(data), static_cast<mode_t>(options.NewMode & ~Umask)};
  }
  Changed(clean);
  return std::nullopt;
}

Error TMemoryDisk::RemoveAll(const std::string& path, const TWriteOptions&) {
  if (Error err = Failure("remove", path)) return err;
  const std::string clean = CleanPath(path);
  if (nodes_.erase(clean) == 0) return std::nullopt;
  for (auto it = nodes_.begin(); it != nodes_.end();) {
    it = IsBelow(it->first, clean) ? nodes_.erase(it) : std::next(it);
  }
  Changed(clean);
  return std::nullopt;
}

std::pair<std::string, Error> TMemoryDisk::MakeTempFile(const std::string& prefix) {
  if (Error err = Failure("temp", prefix)) return {"", err};
  const std::string name = prefix + "." + std::to_string(++serial_);
  if (!ParentIsDirectory(name)) return {"", SysError("create", prefix + ".*", ENOENT)};
  nodes_[CleanPath(name)] = TNode{Kind::File, "", 0600};
  return {name, std::nullopt};
}

std::pair<std::string, Error> TMemoryDisk::MakeTempDir(const std::string& prefix) {
  if (Error err = Failure("temp", prefix)) return {"", err};
  const std::string name = prefix + "." + std::to_string(++serial_);
  if (!ParentIsDirectory(name)) return {"", SysError("create", prefix + ".*", ENOENT)};
  nodes_[CleanPath(name)] = TNode{Kind::Directory, "", 0755};
  return {name, std::nullopt};
}

std::pair<std::string, Error> TMemoryDisk::WriteBeside(const std::string& target, std::string_view data) {
  if (Error err = Failure("write", target)) return {"", err};
  const std::string clean = CleanPath(target);
  if (!ParentIsDirectory(clean)) return {"", SysError("open", target, ENOENT)};
  const TNode* existing = Find(clean);
  if (existing != nullptr && existing->Type != Kind::File) return {"", SysError("open", target, EISDIR)};
  const std::string name = utils::ParentDir(clean) + "/." + utils::BaseName(clean) + "." + std::to_string(++serial_) + ".tmp";
  nodes_[name] = TNode{Kind::File, std::string(data),
                       existing != nullptr ? existing->Mode : static_cast<mode_t>(0666 & ~Umask)};
  return {name, std::nullopt};
}

Error TMemoryDisk::Replace(const std::string& beside, const std::string& target) {
  if (Error err = Failure("write", target)) return err;
  auto it = nodes_.find(CleanPath(beside));
  if (it == nodes_.end()) return SysError("rename", target, ENOENT);
  TNode node = it->second;
  nodes_.erase(it);
  const std::string clean = CleanPath(target);
  nodes_[clean] = node;
  Changed(clean);
  return std::nullopt;
}

std::pair<Copied, Error> TMemoryDisk::Copy(const std::string& from, const std::string& to, bool, uint64_t limit) {
  if (Error err = Failure("copy", from)) return {Copied::Nothing, err};
  const std::string source = CleanPath(from);
  const std::string target = CleanPath(to);
  const TNode* node = Find(source);
  if (node == nullptr || node->Type == Kind::Other) return {Copied::Nothing, std::nullopt};
  if (Find(target) != nullptr) return {Copied::Nothing, SysError("back up", to, EEXIST)};
  if (!ParentIsDirectory(target)) return {Copied::Nothing, SysError("back up", to, ENOENT)};
  if (node->Type == Kind::File && node->Data.size() > limit) return {Copied::TooLarge, std::nullopt};
  std::vector<std::pair<std::string, TNode>> copies = {{target, *node}};
  for (auto it = nodes_.upper_bound(source + "/"); it != nodes_.end() && IsBelow(it->first, source); ++it) {
    const std::string rest = it->first.substr(source.size());
    if (std::count(rest.begin(), rest.end(), '/') > kMaxDepth) return {Copied::TooDeep, std::nullopt};
    copies.emplace_back(target + rest, it->second);
  }
  if (node->Type == Kind::Directory && copies.size() == 1) return {Copied::Nothing, std::nullopt};
  for (auto& [path, copy] : copies) nodes_[path] = copy;
  Changed(target);
  return {Copied::Yes, std::nullopt};
}

Error TMemoryDisk::MakePrivateDir(const std::string& dir) {
  const std::string clean = CleanPath(dir);
  if (Error err = MakeDirs(utils::ParentDir(clean), 0755)) return err;
  if (Error err = MakeDirs(clean, 0700)) return err;
  nodes_[clean].Mode = 0700;
  return std::nullopt;
}

}  // namespace platform
