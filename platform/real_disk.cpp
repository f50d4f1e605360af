#include "platform/real_disk.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <climits>
#include <cstring>
#include <filesystem>
#include <functional>

#include "utils/temp_name.h"
#include "utils/path.h"

namespace platform {

using utils::SysError;

namespace {

class Fd {
 public:
  explicit Fd(int fd) : fd_(fd) {}
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  ~Fd() {
    if (fd_ >= 0) close(fd_);
  }
  int get() const { return fd_; }
  int release() { return std::exchange(fd_, -1); }

 private:
  int fd_;
};

class TFdReader : public TFileReader {
 public:
  TFdReader(int fd, std::string path) : fd_(fd), path_(std::move(path)) {}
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


// A name made from prefix that did not exist, created by make (which returns -1 and sets
// errno on failure); EEXIST means another name is tried.
std::pair<std::string, Error> MakeUnique(const std::string& prefix, const std::function<int(const std::string&)>& make) {
  int err = EEXIST;
  for (int attempt = 0; attempt < 16 && err == EEXIST; ++attempt) {
    std::string name = utils::MkTmpName(prefix);
    if (make(name) == 0) return {name, std::nullopt};
    err = errno;
  }
  return {"", SysError("create", prefix + ".*", err)};
}

// Follows symbolic links at the last component, also when the final target does not exist yet.
std::pair<std::string, Error> ResolveLinks(const std::string& path) {
  std::string current = path;
  for (int hops = 0; hops < 40; ++hops) {
    struct stat st {};
    if (lstat(current.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return {current, std::nullopt};
    std::string target(PATH_MAX, '\0');
    const ssize_t n = readlink(current.c_str(), target.data(), target.size());
    if (n < 0) return {"", SysError("readlink", current, errno)};
    target.resize(static_cast<size_t>(n));
    current = target.starts_with('/') ? target : utils::ParentDir(current) + "/" + target;
  }
  return {"", SysError("open", path, ELOOP)};
}

Error WriteAll(int fd, std::string_view data, const std::string& path) {
  while (!data.empty()) {
    const ssize_t n = write(fd, data.data(), data.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return SysError("write", path, errno);
    }
    data.remove_prefix(static_cast<size_t>(n));
  }
  return std::nullopt;
}

Error ReadFd(int fd, const std::string& path, std::string& buffer) {
  struct stat st {};
  if (fstat(fd, &st) != 0) return SysError("stat", path, errno);
  // The size is a hint: the file may change while it is read, so read until the end; the
  // one spare byte lets the end show without another round. Shrinking keeps the memory.
  buffer.resize(static_cast<size_t>(st.st_size > 0 ? st.st_size : 0) + 1);
  size_t used = 0;
  for (;;) {
    if (used == buffer.size()) buffer.resize(buffer.size() * 2);
    const ssize_t n = read(fd, buffer.data() + used, buffer.size() - used);
    if (n < 0) {
      if (errno == EINTR) continue;
      return SysError("read", path, errno);
    }
    if (n == 0) break;
    used += static_cast<size_t>(n);
  }
  buffer.resize(used);
  return std::nullopt;
}

// Whether the regular file at path holds exactly data.
bool Holds(const std::string& path, const struct stat& st, std::string_view data) {
  if (static_cast<uint64_t>(st.st_size) != data.size()) return false;
  Fd fd(open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (fd.get() < 0) return false;
  std::string current;
  return !ReadFd(fd.get(), path, current) && current == data;
}

// A fresh file beside the target (already resolved, with before its stat when exists) holding
// data, with the target's owner and mode; hidden and with a suffix no consumer globs for, so a
// leftover after a crash stays inert.
std::pair<std::string, Error> MakeBeside(const std::string& path, const std::string& target, bool exists,
                                         const struct stat& before, std::string_view data, mode_t newMode) {
  const std::string prefix = utils::ParentDir(target) + "/." + utils::BaseName(target).substr(0, 200);
  int raw = -1, openErr = 0;
  auto [tmp, tmpErr] = MakeUnique(prefix, [&](const std::string& name) {
    raw = open((name + ".tmp").c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, exists ? 0600 : newMode);
    openErr = errno;
    return raw >= 0 ? 0 : -1;
  });
  if (tmpErr) return {"", SysError("open", path, openErr)};
  tmp += ".tmp";
  Fd fd(raw);
  auto fail = [&](Error err) -> std::pair<std::string, Error> {
    unlink(tmp.c_str());
    return {"", err};
  };
  if (auto err = WriteAll(fd.get(), data, path)) return fail(err);
  if (exists) {
    // Owner first: changing the owner may clear set-id bits that fchmod then restores.
    struct stat now {};
    if (fstat(fd.get(), &now) != 0) return fail(SysError("stat", path, errno));
    const bool sameOwner = now.st_uid == before.st_uid && now.st_gid == before.st_gid;
    if (!sameOwner && fchown(fd.get(), before.st_uid, before.st_gid) != 0) return fail(SysError("chown", path, errno));
    if (fchmod(fd.get(), before.st_mode & 07777) != 0) return fail(SysError("chmod", path, errno));
  }
  if (fsync(fd.get()) != 0) return fail(SysError("sync", path, errno));
  return {tmp, std::nullopt};
}

// The rename that puts a file made beside target in its place, made durable.
Error RenameOver(const std::string& tmp, const std::string& target, const std::string& path) {
  if (rename(tmp.c_str(), target.c_str()) != 0) {
    const int err = errno;
    unlink(tmp.c_str());
    return SysError("rename", path, err);
  }
  Fd dirFd(open(utils::ParentDir(target).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (dirFd.get() >= 0) fsync(dirFd.get());
  return std::nullopt;
}

// What a write to path meets: the resolved target, whether a regular file is there, its stat.
struct TTarget {
  std::string Path;
  bool Exists = false;
  struct stat Before {};
};

std::pair<TTarget, Error> Inspect(const std::string& path) {
  TTarget t;
  auto [target, resolveErr] = ResolveLinks(path);
  if (resolveErr) return {t, resolveErr};
  t.Path = target;
  if (stat(target.c_str(), &t.Before) == 0) {
    t.Exists = true;
    if (S_ISDIR(t.Before.st_mode)) return {t, SysError("open", path, EISDIR)};
  } else if (errno != ENOENT) {
    return {t, SysError("open", path, errno)};
  }
  return {t, std::nullopt};
}

}  // namespace

TRealDisk::~TRealDisk() { RemoveTemporaries(); }

std::pair<TStat, Error> TRealDisk::Stat(const std::string& path) {
  struct stat st {};
  if (stat(path.c_str(), &st) != 0) {
    if (errno == ENOENT || errno == ENOTDIR) return {TStat{}, std::nullopt};
    return {TStat{}, SysError("stat", path, errno)};
  }
  TStat out;
  out.Type = S_ISREG(st.st_mode) ? Kind::File : S_ISDIR(st.st_mode) ? Kind::Directory : Kind::Other;
  out.Size = static_cast<uint64_t>(st.st_size);
  out.Mode = st.st_mode & 07777;
  out.Owner = st.st_uid;
  out.Group = st.st_gid;
  return {out, std::nullopt};
}

std::pair<std::unique_ptr<TFileReader>, Error> TRealDisk::Open(const std::string& path) {
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return {nullptr, SysError("open", path, errno)};
  return {std::make_unique<TFdReader>(fd, path), std::nullopt};
}

Error TRealDisk::Read(const std::string& path, std::string& out) {
  Fd fd(open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (fd.get() < 0) return SysError("open", path, errno);
  return ReadFd(fd.get(), path, out);
}

std::pair<std::vector<std::string>, Error> TRealDisk::List(const std::string& dir) {
  DIR* d = opendir(dir.c_str());
  if (d == nullptr) return {{}, SysError("list", dir, errno)};
  std::vector<std::string> names;
  errno = 0;
  while (const dirent* entry = readdir(d)) {
    const std::string_view name = entry->d_name;
    if (name != "." && name != "..") names.emplace_back(name);
  }
  const int err = errno;
  closedir(d);
  if (err != 0) return {{}, SysError("list", dir, err)};
  std::sort(names.begin(), names.end());
  return {names, std::nullopt};
}

Error TRealDisk::MakeDirs(const std::string& path, mode_t mode) {
  struct stat st {};
  if (stat(path.c_str(), &st) == 0) {
    if (S_ISDIR(st.st_mode)) return std::nullopt;
    return SysError("mkdir", path, ENOTDIR);
  }
  std::string trimmed = path;
  while (trimmed.size() > 1 && trimmed.back() == '/') trimmed.pop_back();
  const auto slash = trimmed.find_last_of('/');
  if (slash != std::string::npos && slash > 0) {
    if (auto err = MakeDirs(trimmed.substr(0, slash), mode)) return err;
  }
  if (mkdir(trimmed.c_str(), mode) != 0) {
    const int saved = errno;
    // Someone else may have made it meanwhile; only a directory is fine.
    if (stat(trimmed.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return std::nullopt;
    return SysError("mkdir", trimmed, saved);
  }
  if (!IsTemporary(trimmed)) ++changeCount_;
  return std::nullopt;
}

// The new content goes into a fresh file beside the target, which is renamed over it, so that
// the target holds either its old or its complete new content, never a part.
Error TRealDisk::Write(const std::string& path, std::string_view data, const TWriteOptions& options) {
  auto [target, err] = Inspect(path);
  if (err) return err;
  if (target.Exists && !S_ISREG(target.Before.st_mode)) {
    // Devices, pipes and sockets cannot be replaced by a rename; they are written in place.
    Fd fd(open(target.Path.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC));
    if (fd.get() < 0) return SysError("open", path, errno);
    return WriteAll(fd.get(), data, path);
  }
  if (target.Exists && Holds(target.Path, target.Before, data)) return std::nullopt;
  auto [tmp, tmpErr] = MakeBeside(path, target.Path, target.Exists, target.Before, data, options.NewMode);
  if (tmpErr) return tmpErr;
  if (Error renameErr = RenameOver(tmp, target.Path, path)) return renameErr;
  if (!IsTemporary(target.Path)) ++changeCount_;
  return std::nullopt;
}

std::pair<std::string, Error> TRealDisk::WriteBeside(const std::string& target, std::string_view data) {
  auto [t, err] = Inspect(target);
  if (err) return {"", err};
  if (t.Exists && !S_ISREG(t.Before.st_mode)) return {"", SysError("open", target, EINVAL)};
  auto made = MakeBeside(target, t.Path, t.Exists, t.Before, data, 0666);
  if (!made.second) temporaries_.push_back(made.first);
  return made;
}

Error TRealDisk::Replace(const std::string& beside, const std::string& target) {
  auto [t, err] = Inspect(target);
  if (err) return err;
  if (Error renameErr = RenameOver(beside, t.Path, target)) return renameErr;
  std::erase(temporaries_, beside);
  ++changeCount_;
  return std::nullopt;
}

bool TRealDisk::IsTemporary(const std::string& path) const {
  const std::string clean = utils::CleanPath(path);
  for (const std::string& t : temporaries_) {
    if (clean == t || utils::IsBelow(clean, t)) return true;
  }
  return false;
}

Error TRealDisk::RemoveAll(const std::string& path) {
  std::error_code ec;
  const auto removed = std::filesystem::remove_all(path, ec);
  if (ec && ec != std::errc::no_such_file_or_directory && ec != std::errc::not_a_directory) {
    return SysError("remove", path, ec.value());
  }
  if (!ec && removed > 0 && removed != static_cast<std::uintmax_t>(-1) && !IsTemporary(path)) ++changeCount_;
  return std::nullopt;
}

std::pair<std::string, Error> TRealDisk::MakeTempFile(const std::string& prefix) {
  auto made = MakeUnique(prefix, [](const std::string& name) {
    const int fd = open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) return -1;
    close(fd);
    return 0;
  });
  if (!made.second) temporaries_.push_back(made.first);
  return made;
}

std::pair<std::string, Error> TRealDisk::MakeTempDir(const std::string& prefix) {
  auto made = MakeUnique(prefix, [](const std::string& name) { return mkdir(name.c_str(), 0755); });
  if (!made.second) temporaries_.push_back(made.first);
  return made;
}

void TRealDisk::RemoveTemporaries() {
  while (!temporaries_.empty()) {
    std::error_code ignored;
    std::filesystem::remove_all(temporaries_.back(), ignored);
    temporaries_.pop_back();
  }
}

}  // namespace platform
