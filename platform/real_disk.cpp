#include "platform/real_disk.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "platform/atomic_file.h"
#include "platform/fd.h"
#include "platform/safe_walk.h"
#include "platform/tree_copy.h"
#include "utils/path.h"

namespace platform {

using utils::SysError;

namespace {

class TMapping : public TMappedFile {
 public:
  TMapping(void* at, size_t size) : at_(at), size_(size) {}
  ~TMapping() override { munmap(at_, size_); }
  std::string_view Data() const override { return {static_cast<const char*>(at_), size_}; }

 private:
  void* at_;
  size_t size_;
};

class TFdReader : public TFileReader {
 public:
  TFdReader(Fd fd, std::string path) : fd_(std::move(fd)), path_(std::move(path)) {}
  std::pair<size_t, Error> Read(char* buffer, size_t size) override {
    for (;;) {
      const ssize_t n = read(fd_.get(), buffer, size);
      if (n >= 0) return {static_cast<size_t>(n), std::nullopt};
      if (errno != EINTR) return {0, SysError("read", path_, errno)};
    }
  }

 private:
  Fd fd_;
  std::string path_;
};

}  // namespace

std::pair<TStat, Error> TRealDisk::Stat(const std::string& path) {
  TPlace place;
  if (auto fault = Locate(path, true, place)) {
    if (fault->Link.empty() && (fault->Errno == ENOENT || fault->Errno == ENOTDIR)) return {TStat{}, std::nullopt};
    return {TStat{}, Failed("stat", path, *fault)};
  }
  if (!place.Exists) return {TStat{}, std::nullopt};
  const struct stat& st = place.St;
  TStat out;
  out.Type = S_ISREG(st.st_mode) ? Kind::File : S_ISDIR(st.st_mode) ? Kind::Directory : Kind::Other;
  out.Size = static_cast<uint64_t>(st.st_size);
  out.Mode = st.st_mode & 07777;
  out.Owner = st.st_uid;
  out.Group = st.st_gid;
  return {out, std::nullopt};
}

std::pair<std::unique_ptr<TFileReader>, Error> TRealDisk::Open(const std::string& path) {
  TPlace place;
  if (auto fault = Locate(path, true, place)) return {nullptr, Failed("open", path, *fault)};
  if (place.IsUntrustedLink()) return {nullptr, Failed("open", path, place.Refusal())};
  Fd fd(OpenFound(place));
  if (fd.get() < 0) return {nullptr, SysError("open", path, errno)};
  return {std::make_unique<TFdReader>(std::move(fd), path), std::nullopt};
}

Error TRealDisk::Read(const std::string& path, std::string& out) {
  TPlace place;
  if (auto fault = Locate(path, true, place)) return Failed("open", path, *fault);
  if (place.IsUntrustedLink()) return Failed("open", path, place.Refusal());
  Fd fd(OpenFound(place));
  if (fd.get() < 0) return SysError("open", path, errno);
  return ReadFd(fd.get(), path, out);
}

// Mapped only where no one but root can change the file while it is mapped: a file cut short
// under a mapping kills the reader. Anything else is read into memory.
std::pair<std::unique_ptr<TMappedFile>, Error> TRealDisk::Map(const std::string& path) {
  TPlace place;
  if (auto fault = Locate(path, true, place)) return {nullptr, Failed("open", path, *fault)};
  if (place.IsUntrustedLink()) return {nullptr, Failed("open", path, place.Refusal())};
  Fd fd(OpenFound(place));
  if (fd.get() < 0) return {nullptr, SysError("open", path, errno)};
  struct stat st {};
  if (fstat(fd.get(), &st) != 0) return {nullptr, SysError("stat", path, errno)};
  if (S_ISREG(st.st_mode) && st.st_size > 0 && place.Trusted() && Trusted(st)) {
    const size_t size = static_cast<size_t>(st.st_size);
    // Every byte is read right after: the pages are mapped in one go, not fault by fault.
    void* at = mmap(nullptr, size, PROT_READ, MAP_PRIVATE | MAP_POPULATE, fd.get(), 0);
    if (at != MAP_FAILED) {
      madvise(at, size, MADV_SEQUENTIAL);
      return {std::make_unique<TMapping>(at, size), std::nullopt};
    }
  }
  std::string data;
  if (Error err = ReadFd(fd.get(), path, data)) return {nullptr, err};
  return {CopiedFile(std::move(data)), std::nullopt};
}

std::pair<std::vector<std::string>, Error> TRealDisk::List(const std::string& dir) {
  TPlace place;
  if (auto fault = Locate(dir, true, place)) return {{}, Failed("list", dir, *fault)};
  if (place.IsUntrustedLink()) return {{}, Failed("list", dir, place.Refusal())};
  auto [names, err] = NamesAt(place.Dir(), place.Name);
  if (err != 0) return {{}, SysError("list", dir, err)};
  std::sort(names.begin(), names.end());
  return {names, std::nullopt};
}

Error TRealDisk::MakeDirs(const std::string& path, mode_t mode) {
  if (path.empty()) return SysError("mkdir", path, ENOENT);
  std::vector<TDir> stack;
  TWalk walk(mode);
  if (auto fault = walk.Start(stack)) return Failed("mkdir", "/", *fault);
  for (const std::string& c : Components(path)) {
    if (auto fault = walk.Enter(stack, {c})) {
      return fault->Link.empty() ? SysError("mkdir", fault->Where, fault->Errno) : Failed("mkdir", path, *fault);
    }
  }
  return std::nullopt;
}

// The new content goes into a fresh file beside the target, which is renamed over it, so that
// the target holds either its old or its complete new content, never a part. Beside a target in
// a directory that others can write to, the name is never trusted: the fresh file is made
// exclusively, and the rename replaces whatever is at the name (a link included) without
// following it.
Error TRealDisk::Write(const std::string& path, std::string_view data, const TWriteOptions& options) {
  return WriteGathered(path, std::vector<std::string_view>{data}, options);
}

Error TRealDisk::WriteGathered(const std::string& path, const std::vector<std::string_view>& data,
                               const TWriteOptions& options) {
  TPlace place;
  if (auto fault = Locate(path, true, place)) return Failed("open", path, *fault);
  const int dir = place.Dir();
  const std::string& name = place.Name;
  bool replacing = false;  // an existing regular file whose owner and mode the new one keeps
  Fd old;
  if (place.Exists) {
    const struct stat& st = place.St;
    if (S_ISDIR(st.st_mode)) return SysError("open", path, EISDIR);
    if (S_ISREG(st.st_mode)) {
      old = Fd(OpenFound(place));
      struct stat now {};
      if (old.get() < 0 || fstat(old.get(), &now) != 0) return SysError("open", path, errno);
      replacing = S_ISREG(now.st_mode);
      place.St = now;
    } else if (!S_ISLNK(st.st_mode) && place.Trusted()) {
      // Devices, pipes and sockets cannot be replaced by a rename; they are written in place.
      Fd fd(openat(dir, name.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC | (place.Magic ? 0 : O_NOFOLLOW)));
      if (fd.get() < 0) return SysError("open", path, errno);
      return WriteAllGathered(fd.get(), data, path);
    }
  }

  auto [tmp, tmpErr] = FreshBeside(dir, name, path, data, replacing, place.St, options.NewMode);
  if (tmpErr) return tmpErr;
  if (renameat(dir, tmp.c_str(), dir, name.c_str()) != 0) {
    const int err = errno;
    unlinkat(dir, tmp.c_str(), 0);
    return SysError("rename", path, err);
  }
  SyncDir(dir);
  return std::nullopt;
}

std::pair<std::string, Error> TRealDisk::WriteBeside(const std::string& target, std::string_view data) {
  TPlace place;
  if (auto fault = Locate(target, true, place)) return {"", Failed("open", target, *fault)};
  bool replacing = false;
  if (place.Exists) {
    if (!S_ISREG(place.St.st_mode) || place.IsUntrustedLink()) return {"", SysError("open", target, EINVAL)};
    replacing = true;
  }
  auto [tmp, err] = FreshBeside(place.Dir(), place.Name, target, {data}, replacing, place.St, 0666);
  if (err) return {"", err};
  return {Join(place.Stack.back().Path, tmp), std::nullopt};
}

Error TRealDisk::Replace(const std::string& beside, const std::string& target) {
  TPlace place;
  if (auto fault = Locate(target, true, place)) return Failed("rename", target, *fault);
  if (utils::CleanPath(utils::ParentDir(beside)) != utils::CleanPath(place.Stack.back().Path)) {
    return SysError("rename", target, EXDEV);
  }
  if (renameat(place.Dir(), utils::BaseName(beside).c_str(), place.Dir(), place.Name.c_str()) != 0) {
    return SysError("rename", target, errno);
  }
  SyncDir(place.Dir());
  return std::nullopt;
}

Error TRealDisk::RemoveAll(const std::string& path, const TWriteOptions&) {
  const std::string clean = Absolute(path);
  if (clean == "/") return SysError("remove", path, EBUSY);
  TPlace place;
  if (auto fault = Locate(path, false, place)) {
    if (fault->Link.empty() && (fault->Errno == ENOENT || fault->Errno == ENOTDIR)) return std::nullopt;
    return Failed("remove", path, *fault);
  }
  if (!place.Exists) return std::nullopt;
  if (int err = RemoveAt(place.Dir(), place.Name, place.St)) return SysError("remove", path, err);
  return std::nullopt;
}

std::pair<std::string, Error> TRealDisk::MakeTempFile(const std::string& prefix) {
  TPlace place;
  if (auto fault = Locate(prefix, false, place)) return {"", Failed("create", prefix + ".*", *fault)};
  auto made = MakeUnique(prefix, [&](const std::string& name) {
    const int fd = openat(place.Dir(), utils::BaseName(name).c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return -1;
    close(fd);
    return 0;
  });
  return made;
}

std::pair<std::string, Error> TRealDisk::MakeTempDir(const std::string& prefix) {
  TPlace place;
  if (auto fault = Locate(prefix, false, place)) return {"", Failed("create", prefix + ".*", *fault)};
  auto made = MakeUnique(prefix, [&](const std::string& name) {
    return mkdirat(place.Dir(), utils::BaseName(name).c_str(), 0755);
  });
  return made;
}

std::pair<Copied, Error> TRealDisk::Copy(const std::string& from, const std::string& to, bool follow, uint64_t limit) {
  TPlace source;
  if (auto fault = Locate(from, follow, source)) return {Copied::Nothing, Failed("back up", from, *fault)};
  if (!source.Exists || source.Magic || S_ISLNK(source.St.st_mode)) return {Copied::Nothing, std::nullopt};
  const struct stat& st = source.St;
  if (!S_ISREG(st.st_mode) && !(S_ISDIR(st.st_mode) && HoldsEntries(source.Dir(), source.Name))) {
    return {Copied::Nothing, std::nullopt};
  }
  TPlace target;
  if (auto fault = Locate(to, false, target)) return {Copied::Nothing, Failed("back up", to, *fault)};
  switch (const int err = CopyTreeAt(source.Dir(), source.Name, st, target.Dir(), target.Name, limit)) {
    case 0: return {Copied::Yes, std::nullopt};
    case kCopyTooLarge: return {Copied::TooLarge, std::nullopt};
    case kCopyTooDeep: return {Copied::TooDeep, std::nullopt};
    default: return {Copied::Nothing, SysError("back up", Join(target.Stack.back().Path, target.Name), err)};
  }
}

// Root's alone: made so, or made so again where someone loosened it.
Error TRealDisk::MakePrivateDir(const std::string& dir) {
  std::vector<TDir> stack;
  TWalk above(0755);
  if (auto fault = above.Start(stack)) return Failed("mkdir", dir, *fault);
  std::vector<std::string> comps = Components(dir);
  if (comps.empty()) return SysError("mkdir", dir, EEXIST);
  const std::string name = comps.back();
  comps.pop_back();
  if (auto fault = above.Enter(stack, comps)) return Failed("mkdir", fault->Where, *fault);
  const int parent = stack.back().Handle.get();
  if (mkdirat(parent, name.c_str(), 0700) != 0 && errno != EEXIST) return SysError("mkdir", dir, errno);
  struct stat st {};
  if (fstatat(parent, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return SysError("stat", dir, errno);
  if (S_ISDIR(st.st_mode) && (st.st_uid != 0 || st.st_gid != 0 || (st.st_mode & 07777) != 0700)) {
    if (fchownat(parent, name.c_str(), 0, 0, AT_SYMLINK_NOFOLLOW) != 0 || fchmodat(parent, name.c_str(), 0700, 0) != 0) {
      return SysError("chmod", dir, errno);
    }
  }
  return std::nullopt;
}

}  // namespace platform
