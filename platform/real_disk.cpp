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
  TResult<size_t> Read(char* buffer, size_t size) override {
    for (;;) {
      const ssize_t n = read(fd_.get(), buffer, size);
      if (n >= 0) return static_cast<size_t>(n);
      if (errno != EINTR) return Fail(SysError(ErrorKind::ReadFile, "read", path_, errno));
    }
  }

 private:
  Fd fd_;
  std::string path_;
};

// Where path leads, or the failure of op on it.
TResult<TPlace> Find(ErrorKind kind, std::string_view op, const std::string& path, bool follow) {
  auto place = Locate(path, follow);
  if (!place) return Fail(Failed(kind, op, path, place.error()));
  return place;
}

// The file at path opened for reading, no link followed that the walk did not trust.
TResult<Fd> OpenForReading(const std::string& path, TPlace& place) {
  if (place.IsUntrustedLink()) return Fail(Failed(ErrorKind::ReadFile, "open", path, place.Refusal()));
  Fd fd(OpenFound(place));
  if (fd.get() < 0) return Fail(SysError(ErrorKind::ReadFile, "open", path, errno));
  return fd;
}

// Nothing there, as a look answers it: a missing component on the way, not a refused link.
bool Missing(const TError& fault) {
  return !IsLinkRefusal(fault) && (fault.Errno == ENOENT || fault.Errno == ENOTDIR);
}

// The owner and mode a new file takes: those of st (the file it replaces), or the options'.
struct stat WithAccess(const struct stat& st, const TWriteOptions& options) {
  struct stat want = st;
  if (options.Access) {
    want.st_mode = (st.st_mode & ~static_cast<mode_t>(07777)) | (options.Access->Mode & 07777);
    want.st_uid = options.Access->Owner;
    want.st_gid = options.Access->Group;
  }
  return want;
}

}  // namespace

TResult<TStat> TRealDisk::Stat(const std::string& path) {
  auto found = Locate(path, true);
  if (!found) {
    if (Missing(found.error())) return TStat{};
    return Fail(Failed(ErrorKind::ReadFile, "stat", path, found.error()));
  }
  if (!found->Exists) return TStat{};
  const struct stat& st = found->St;
  TStat out;
  out.Type = S_ISREG(st.st_mode) ? Kind::File : S_ISDIR(st.st_mode) ? Kind::Directory : Kind::Other;
  out.Size = static_cast<uint64_t>(st.st_size);
  out.Mode = st.st_mode & 07777;
  out.Owner = st.st_uid;
  out.Group = st.st_gid;
  out.Mtime = static_cast<int64_t>(st.st_mtim.tv_sec);
  return out;
}

TResult<std::unique_ptr<TFileReader>> TRealDisk::Open(const std::string& path) {
  TRY_VALUE(TPlace place, Find(ErrorKind::ReadFile, "open", path, true));
  TRY_VALUE(Fd fd, OpenForReading(path, place));
  return std::make_unique<TFdReader>(std::move(fd), path);
}

TResult<std::string> TRealDisk::Read(const std::string& path) {
  TRY_VALUE(TPlace place, Find(ErrorKind::ReadFile, "open", path, true));
  TRY_VALUE(const Fd fd, OpenForReading(path, place));
  return ReadFd(fd.get(), path);
}

// Mapped only where no one but root can change the file while it is mapped: a file cut short
// under a mapping kills the reader. Anything else is read into memory.
TResult<std::unique_ptr<TMappedFile>> TRealDisk::Map(const std::string& path) {
  TRY_VALUE(TPlace place, Find(ErrorKind::ReadFile, "open", path, true));
  TRY_VALUE(const Fd fd, OpenForReading(path, place));
  struct stat st {};
  if (fstat(fd.get(), &st) != 0) return Fail(SysError(ErrorKind::ReadFile, "stat", path, errno));
  if (S_ISREG(st.st_mode) && st.st_size > 0 && place.Trusted() && Trusted(st)) {
    const size_t size = static_cast<size_t>(st.st_size);
    // Every byte is read right after: the pages are mapped in one go, not fault by fault.
    void* at = mmap(nullptr, size, PROT_READ, MAP_PRIVATE | MAP_POPULATE, fd.get(), 0);
    if (at != MAP_FAILED) {
      madvise(at, size, MADV_SEQUENTIAL);
      return std::make_unique<TMapping>(at, size);
    }
  }
  TRY_VALUE(std::string data, ReadFd(fd.get(), path));
  return CopiedFile(std::move(data));
}

TResult<std::vector<std::string>> TRealDisk::List(const std::string& dir) {
  TRY_VALUE(const TPlace place, Find(ErrorKind::ReadFile, "list", dir, true));
  if (place.IsUntrustedLink()) return Fail(Failed(ErrorKind::ReadFile, "list", dir, place.Refusal()));
  auto names = NamesAt(place.Dir(), place.Name);
  if (!names) return Fail(SysError(ErrorKind::ReadFile, "list", dir, names.error().Errno));
  std::sort(names->begin(), names->end());
  return std::move(*names);
}

TResult<> TRealDisk::MakeDirs(const std::string& path, mode_t mode) {
  if (path.empty()) return Fail(SysError(ErrorKind::MakeDir, "mkdir", path, ENOENT));
  TWalk walk(mode);
  if (auto started = walk.Start(); !started) return Fail(Failed(ErrorKind::MakeDir, "mkdir", "/", started.error()));
  for (const std::string& c : Components(path)) {
    if (auto entered = walk.Enter({c}); !entered) {
      const TError& fault = entered.error();
      return Fail(IsLinkRefusal(fault) ? Failed(ErrorKind::MakeDir, "mkdir", path, fault)
                                       : SysError(ErrorKind::MakeDir, "mkdir", fault.Subject, fault.Errno));
    }
  }
  return {};
}

// The new content goes into a fresh file beside the target, which is renamed over it, so that
// the target holds either its old or its complete new content, never a part. Beside a target in
// a directory that others can write to, the name is never trusted: the fresh file is made
// exclusively, and the rename replaces whatever is at the name (a link included) without
// following it.
TResult<> TRealDisk::Write(const std::string& path, std::string_view data, const TWriteOptions& options) {
  return WriteGathered(path, std::vector<std::string_view>{data}, options);
}

TResult<> TRealDisk::WriteGathered(const std::string& path, const std::vector<std::string_view>& data,
                                   const TWriteOptions& options) {
  TRY_VALUE(TPlace place, Find(ErrorKind::WriteFile, "open", path, true));
  const int dir = place.Dir();
  const std::string& name = place.Name;
  bool replacing = false;  // an existing regular file whose owner and mode the new one keeps
  Fd old;
  if (place.Exists) {
    const struct stat& st = place.St;
    if (S_ISDIR(st.st_mode)) return Fail(SysError(ErrorKind::WriteFile, "open", path, EISDIR));
    if (S_ISREG(st.st_mode)) {
      old = Fd(OpenFound(place));
      struct stat now {};
      if (old.get() < 0 || fstat(old.get(), &now) != 0) return Fail(SysError(ErrorKind::WriteFile, "open", path, errno));
      replacing = S_ISREG(now.st_mode);
      place.St = now;
    } else if (!S_ISLNK(st.st_mode) && place.Trusted()) {
      // Devices, pipes and sockets cannot be replaced by a rename; they are written in place.
      Fd fd(openat(dir, name.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC | (place.Magic ? 0 : O_NOFOLLOW)));
      if (fd.get() < 0) return Fail(SysError(ErrorKind::WriteFile, "open", path, errno));
      return WriteAllGathered(fd.get(), data, path);
    }
  }

  TRY_VALUE(const std::string tmp, FreshBeside(dir, name, path, data, replacing || options.Access,
                                               WithAccess(place.St, options), options.NewMode));
  if (renameat(dir, tmp.c_str(), dir, name.c_str()) != 0) {
    const int err = errno;
    unlinkat(dir, tmp.c_str(), 0);
    return Fail(SysError(ErrorKind::WriteFile, "rename", path, err));
  }
  SyncDir(dir);
  return {};
}

TResult<std::string> TRealDisk::WriteBeside(const std::string& target, std::string_view data,
                                            const TWriteOptions& options, const std::string& staging) {
  TRY_VALUE(const TPlace place, Find(ErrorKind::WriteFile, "open", target, true));
  bool replacing = false;
  if (place.Exists) {
    if (!S_ISREG(place.St.st_mode) || place.IsUntrustedLink()) {
      return Fail(SysError(ErrorKind::WriteFile, "open", target, EINVAL));
    }
    replacing = true;
  }
  const bool given = replacing || options.Access;
  if (staging.empty()) {
    TRY_VALUE(const std::string tmp, FreshBeside(place.Dir(), place.Name, target, {data}, given, WithAccess(place.St, options), 0666));
    return Join(place.Stack.back().Path, tmp);
  }
  // The directory is entered as any directory on the way: no link followed that root did not
  // make. The target's name below it only stands for the new file's place.
  TRY_VALUE(const TPlace dir, Find(ErrorKind::WriteFile, "open", staging + "/" + place.Name, false));
  TRY_VALUE(const std::string tmp,
            FreshBeside(dir.Dir(), place.Name, target, {data}, given, WithAccess(place.St, options), 0666, true));
  return Join(dir.Stack.back().Path, tmp);
}

TResult<> TRealDisk::Replace(const std::string& beside, const std::string& target) {
  TRY_VALUE(const TPlace place, Find(ErrorKind::WriteFile, "rename", target, true));
  const bool same = utils::CleanPath(utils::ParentDir(beside)) == utils::CleanPath(place.Stack.back().Path);
  std::optional<TPlace> from;
  if (!same) {
    // Made in a staging directory: the rename goes from there (EXDEV across file systems).
    TRY_VALUE(TPlace staged, Find(ErrorKind::WriteFile, "rename", beside, false));
    from.emplace(std::move(staged));
  }
  if (renameat(from ? from->Dir() : place.Dir(), utils::BaseName(beside).c_str(), place.Dir(), place.Name.c_str()) != 0) {
    return Fail(SysError(ErrorKind::WriteFile, "rename", target, errno));
  }
  SyncDir(place.Dir());
  return {};
}

TResult<> TRealDisk::RemoveAll(const std::string& path, const TWriteOptions&) {
  const std::string clean = Absolute(path);
  if (clean == "/") return Fail(SysError(ErrorKind::RemoveFile, "remove", path, EBUSY));
  auto place = Locate(path, false);
  if (!place) {
    if (Missing(place.error())) return {};
    return Fail(Failed(ErrorKind::RemoveFile, "remove", path, place.error()));
  }
  if (!place->Exists) return {};
  return RemoveAt(place->Dir(), place->Name, place->St, path);
}

TResult<std::string> TRealDisk::MakeTempFile(const std::string& prefix) {
  TRY_VALUE(const TPlace place, Find(ErrorKind::WriteFile, "create", prefix + ".*", false));
  return MakeUnique(ErrorKind::WriteFile, prefix, [&](const std::string& name) {
    const int fd = openat(place.Dir(), utils::BaseName(name).c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return -1;
    close(fd);
    return 0;
  });
}

TResult<std::string> TRealDisk::MakeTempDir(const std::string& prefix) {
  TRY_VALUE(const TPlace place, Find(ErrorKind::MakeDir, "create", prefix + ".*", false));
  return MakeUnique(ErrorKind::MakeDir, prefix, [&](const std::string& name) {
    return mkdirat(place.Dir(), utils::BaseName(name).c_str(), 0755);
  });
}

TResult<Copied> TRealDisk::Copy(const std::string& from, const std::string& to, bool follow, uint64_t limit) {
  TRY_VALUE(const TPlace source, Find(ErrorKind::CopyFile, "back up", from, follow));
  if (!source.Exists || source.Magic || S_ISLNK(source.St.st_mode)) return Copied::Nothing;
  const struct stat& st = source.St;
  if (!S_ISREG(st.st_mode) && !(S_ISDIR(st.st_mode) && HoldsEntries(source.Dir(), source.Name))) {
    return Copied::Nothing;
  }
  TRY_VALUE(const TPlace target, Find(ErrorKind::CopyFile, "back up", to, false));
  return CopyTreeAt(source.Dir(), source.Name, st, target.Dir(), target.Name, limit,
                    Join(target.Stack.back().Path, target.Name));
}

// Root's alone: made so, or made so again where someone loosened it.
TResult<> TRealDisk::MakePrivateDir(const std::string& dir) {
  TWalk above(0755);
  if (auto started = above.Start(); !started) return Fail(Failed(ErrorKind::MakeDir, "mkdir", dir, started.error()));
  std::vector<std::string> comps = Components(dir);
  if (comps.empty()) return Fail(SysError(ErrorKind::MakeDir, "mkdir", dir, EEXIST));
  const std::string name = comps.back();
  comps.pop_back();
  if (auto entered = above.Enter(comps); !entered) {
    return Fail(Failed(ErrorKind::MakeDir, "mkdir", entered.error().Subject, entered.error()));
  }
  const int parent = above.Stack().back().Handle.get();
  if (mkdirat(parent, name.c_str(), 0700) != 0 && errno != EEXIST) {
    return Fail(SysError(ErrorKind::MakeDir, "mkdir", dir, errno));
  }
  struct stat st {};
  if (fstatat(parent, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
    return Fail(SysError(ErrorKind::MakeDir, "stat", dir, errno));
  }
  if (S_ISDIR(st.st_mode) && (st.st_uid != 0 || st.st_gid != 0 || (st.st_mode & 07777) != 0700)) {
    if (fchownat(parent, name.c_str(), 0, 0, AT_SYMLINK_NOFOLLOW) != 0 || fchmodat(parent, name.c_str(), 0700, 0) != 0) {
      return Fail(SysError(ErrorKind::MakeDir, "chmod", dir, errno));
    }
  }
  return {};
}

}  // namespace platform
