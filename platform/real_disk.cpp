#include "platform/real_disk.h"

#include <dirent.h>
#include <fcntl.h>
#include <re2/re2.h>
#include <linux/magic.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <optional>
#include <tuple>

#include "logging/logger.h"
#include "utils/catalog.h"
#include "utils/path.h"
#include "utils/temp_name.h"

namespace platform {

using utils::SysError;

namespace {

constexpr int kMaxLinks = 40;  // as the kernel allows

class Fd {
 public:
  explicit Fd(int fd = -1) : fd_(fd) {}
  Fd(Fd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  Fd& operator=(Fd&& other) noexcept {
    if (this != &other) {
      if (fd_ >= 0) close(fd_);
      fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
  }
  ~Fd() {
    if (fd_ >= 0) close(fd_);
  }
  int get() const { return fd_; }

 private:
  int fd_;
};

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

// The names in the directory dir/name, without "." and "..", or the errno; a link is not followed.
std::pair<std::vector<std::string>, int> NamesAt(int dir, const std::string& name) {
  const int fd = openat(dir, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return {{}, errno};
  DIR* d = fdopendir(fd);
  if (d == nullptr) {
    const int err = errno;
    close(fd);
    return {{}, err};
  }
  std::vector<std::string> names;
  errno = 0;
  while (const dirent* entry = readdir(d)) {
    const std::string_view n = entry->d_name;
    if (n != "." && n != "..") names.emplace_back(n);
  }
  const int err = errno;
  closedir(d);
  return {names, err};
}

// A name is trusted in a directory that root owns (or the user the program runs as, which for
// the tool is root) and that neither its group nor others may write.
bool Trusted(const struct stat& st) {
  return (st.st_uid == 0 || st.st_uid == geteuid()) && (st.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

std::string Join(const std::string& dir, const std::string& name) { return dir == "/" ? "/" + name : dir + "/" + name; }

// The components of path made absolute, without "" and "."; ".." stays, for the walk to go up
// the directories it really went through.
std::vector<std::string> Components(const std::string& path) {
  std::string absolute = path;
  if (!path.starts_with('/')) {
    char cwd[PATH_MAX];
    absolute = std::string(getcwd(cwd, sizeof cwd) ? cwd : "/") + "/" + path;
  }
  std::vector<std::string> out;
  size_t start = 0;
  while (start <= absolute.size()) {
    size_t end = absolute.find('/', start);
    if (end == std::string::npos) end = absolute.size();
    std::string part = absolute.substr(start, end - start);
    if (!part.empty() && part != ".") out.push_back(std::move(part));
    start = end + 1;
  }
  return out;
}

std::string Absolute(const std::string& path) {
  std::string out;
  for (const std::string& c : Components(path)) out += "/" + c;
  return utils::CleanPath(out.empty() ? "/" : out);
}

// What stops a walk: an errno at a path, or a link that is not followed.
struct TFault {
  int Errno = 0;
  std::string Where;
  std::string Link;  // set: the link at this path lies in a directory others can write to
};

// The error for a failed operation op on path.
std::string Failed(std::string_view op, const std::string& path, const TFault& fault) {
  if (fault.Link.empty()) return SysError(op, path, fault.Errno);
  return std::string(op) + " " + path + ": " + fault.Link +
         " is a link in a directory that others can write to; it is not followed";
}

// One directory on the way, opened only as a place to look names up in.
struct TDir {
  Fd Handle;
  bool Trusted = false;
  std::string Path;
};

// A walk from "/" through directories, following links only where their directory is trusted.
// stack holds the directories gone through, so that ".." leads back the way the walk came.
class TWalk {
 public:
  // make: mode with which missing directories are made on the way; nothing: they are a fault.
  explicit TWalk(std::optional<mode_t> make = std::nullopt) : make_(make) {}

  std::optional<TFault> Start(std::vector<TDir>& stack) {
    Fd root(open("/", O_PATH | O_DIRECTORY | O_CLOEXEC));
    struct stat st {};
    if (root.get() < 0 || fstat(root.get(), &st) != 0) return TFault{errno, "/", ""};
    stack.clear();
    stack.push_back({std::move(root), Trusted(st), "/"});
    return std::nullopt;
  }

  // Enters each directory of comps in turn, from stack.back().
  std::optional<TFault> Enter(std::vector<TDir>& stack, const std::vector<std::string>& comps) {
    for (const std::string& c : comps) {
      if (auto fault = EnterOne(stack, c)) return fault;
    }
    return std::nullopt;
  }

  // Looks name up in stack.back(); a link there is followed when the directory is trusted and
  // follow is set, until something else is found. Afterwards stack.back() and name are where
  // the walk ended; st holds what is there (lstat), or exists is false.
  std::optional<TFault> Settle(std::vector<TDir>& stack, std::string& name, bool follow, struct stat& st,
                               bool& exists, bool& magic) {
    magic = false;
    for (;;) {
      if (name == "..") {
        if (auto fault = EnterOne(stack, name)) return fault;
        name = ".";
      }
      const TDir& dir = stack.back();
      if (fstatat(dir.Handle.get(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
        if (errno != ENOENT) return TFault{errno, Join(dir.Path, name), ""};
        exists = false;
        return std::nullopt;
      }
      exists = true;
      if (!S_ISLNK(st.st_mode) || !follow || !dir.Trusted) return std::nullopt;
      // A link of /proc (/dev/stdin leads to /proc/self/fd/0) names an open file, a pipe, that no
      // path reaches: only the system can follow it.
      struct statfs fs {};
      if (fstatfs(dir.Handle.get(), &fs) == 0 && fs.f_type == PROC_SUPER_MAGIC) {
        if (fstatat(dir.Handle.get(), name.c_str(), &st, 0) != 0) {
          if (errno != ENOENT) return TFault{errno, Join(dir.Path, name), ""};
          exists = false;
          return std::nullopt;
        }
        magic = true;
        return std::nullopt;
      }
      std::vector<std::string> target;
      if (auto fault = ReadLink(stack, name, target)) return fault;
      if (target.empty()) {
        name = ".";
        continue;
      }
      name = target.back();
      target.pop_back();
      if (auto fault = Enter(stack, target)) return fault;
    }
  }

 private:
  // The components of the link dir/name; for an absolute target the walk goes back to "/".
  std::optional<TFault> ReadLink(std::vector<TDir>& stack, const std::string& name, std::vector<std::string>& target) {
    const std::string where = Join(stack.back().Path, name);
    if (++hops_ > kMaxLinks) return TFault{ELOOP, where, ""};
    std::string text(PATH_MAX, '\0');
    const ssize_t n = readlinkat(stack.back().Handle.get(), name.c_str(), text.data(), text.size());
    if (n < 0) return TFault{errno, where, ""};
    text.resize(static_cast<size_t>(n));
    if (text.starts_with('/')) stack.resize(1);
    target.clear();
    size_t start = 0;
    while (start <= text.size()) {
      size_t end = text.find('/', start);
      if (end == std::string::npos) end = text.size();
      std::string part = text.substr(start, end - start);
      if (!part.empty() && part != ".") target.push_back(std::move(part));
      start = end + 1;
    }
    return std::nullopt;
  }

  std::optional<TFault> EnterOne(std::vector<TDir>& stack, const std::string& c) {
    if (c == "..") {
      if (stack.size() > 1) stack.pop_back();
      return std::nullopt;
    }
    const TDir& dir = stack.back();
    const std::string where = Join(dir.Path, c);
    struct stat st {};
    if (fstatat(dir.Handle.get(), c.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
      if (errno != ENOENT || !make_) return TFault{errno, where, ""};
      if (mkdirat(dir.Handle.get(), c.c_str(), *make_) != 0 && errno != EEXIST) return TFault{errno, where, ""};
      if (fstatat(dir.Handle.get(), c.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return TFault{errno, where, ""};
    }
    if (S_ISLNK(st.st_mode)) {
      if (!dir.Trusted) return TFault{0, where, where};
      std::vector<std::string> target;
      if (auto fault = ReadLink(stack, c, target)) return fault;
      // A link is entered as it stands: what it names is never made, as mkdir -p makes nothing
      // through a dangling link.
      const std::optional<mode_t> make = std::exchange(make_, std::nullopt);
      auto fault = Enter(stack, target);
      make_ = make;
      if (fault && fault->Errno == ENOENT && make_) return TFault{EEXIST, where, ""};
      return fault;
    }
    if (!S_ISDIR(st.st_mode)) return TFault{ENOTDIR, where, ""};
    Fd next(openat(dir.Handle.get(), c.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (next.get() < 0) {
      // Swapped for a link since the look: only someone else can have done that.
      if (errno == ELOOP || errno == ENOTDIR) return TFault{0, where, where};
      return TFault{errno, where, ""};
    }
    if (fstat(next.get(), &st) != 0) return TFault{errno, where, ""};
    stack.push_back({std::move(next), Trusted(st), where});
    return std::nullopt;
  }

  std::optional<mode_t> make_;
  int hops_ = 0;
};

// Where a path leads: the directory that holds its last component, and that component.
struct TPlace {
  std::vector<TDir> Stack;
  std::string Name;
  struct stat St {};
  bool Exists = false;
  bool Magic = false;  // a link of /proc, followed by the system: St is what it names

  int Dir() const { return Stack.back().Handle.get(); }
  bool Trusted() const { return Stack.back().Trusted; }
  // A link that the walk did not follow, its directory not being trusted.
  bool IsUntrustedLink() const { return Exists && !Magic && S_ISLNK(St.st_mode); }
  TFault Refusal() const {
    const std::string link = Join(Stack.back().Path, Name);
    return {0, link, link};
  }
};

// Walks to path; follow: a link at the last component is followed where it is trusted.
std::optional<TFault> Locate(const std::string& path, bool follow, TPlace& place) {
  if (path.empty()) return TFault{ENOENT, path, ""};  // as the system calls take it
  TWalk walk;
  if (auto fault = walk.Start(place.Stack)) return fault;
  std::vector<std::string> comps = Components(path);
  place.Name = comps.empty() ? "." : comps.back();
  if (!comps.empty()) comps.pop_back();
  if (auto fault = walk.Enter(place.Stack, comps)) return fault;
  return walk.Settle(place.Stack, place.Name, follow, place.St, place.Exists, place.Magic);
}

// Opens what a walk found for reading: no link is followed, and nothing of someone else's (a pipe)
// can keep the run waiting.
int OpenFound(const TPlace& place) {
  return openat(place.Dir(), place.Name.c_str(),
                O_RDONLY | O_CLOEXEC | (place.Magic ? 0 : O_NOFOLLOW) | (place.Trusted() ? 0 : O_NONBLOCK));
}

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

// The pieces one after the other, with as few calls as the system allows.
Error WriteAllGathered(int fd, const std::vector<std::string_view>& pieces, const std::string& path) {
  std::vector<iovec> rest;
  rest.reserve(pieces.size());
  for (std::string_view piece : pieces) {
    if (!piece.empty()) rest.push_back({const_cast<char*>(piece.data()), piece.size()});
  }
  size_t first = 0;
  while (first < rest.size()) {
    const int count = static_cast<int>(std::min<size_t>(rest.size() - first, IOV_MAX));
    ssize_t n = writev(fd, rest.data() + first, count);
    if (n < 0) {
      if (errno == EINTR) continue;
      return SysError("write", path, errno);
    }
    // A short write: go on from the first byte not written.
    while (n > 0 && first < rest.size()) {
      iovec& v = rest[first];
      const size_t done = std::min(static_cast<size_t>(n), v.iov_len);
      v.iov_base = static_cast<char*>(v.iov_base) + done;
      v.iov_len -= done;
      n -= static_cast<ssize_t>(done);
      if (v.iov_len == 0) ++first;
    }
  }
  return std::nullopt;
}

size_t TotalSize(const std::vector<std::string_view>& pieces) {
  size_t size = 0;
  for (std::string_view piece : pieces) size += piece.size();
  return size;
}

// Whether text is the pieces one after the other.
bool SameAs(std::string_view text, const std::vector<std::string_view>& pieces) {
  for (std::string_view piece : pieces) {
    if (text.substr(0, piece.size()) != piece) return false;
    text.remove_prefix(piece.size());
  }
  return text.empty();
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

// Everything below the directory dir, which itself stays; no link is followed.
int RemoveInside(int dir) {
  auto [names, listErr] = NamesAt(dir, ".");
  if (listErr != 0) return listErr;
  for (const std::string& name : names) {
    struct stat st {};
    if (fstatat(dir, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
      if (errno == ENOENT) continue;
      return errno;
    }
    if (S_ISDIR(st.st_mode)) {
      Fd sub(openat(dir, name.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
      if (sub.get() < 0) return errno;
      if (int subErr = RemoveInside(sub.get())) return subErr;
    }
    if (unlinkat(dir, name.c_str(), S_ISDIR(st.st_mode) ? AT_REMOVEDIR : 0) != 0 && errno != ENOENT) return errno;
  }
  return 0;
}

// dir/name with everything below it; 0 or the errno.
int RemoveAt(int dir, const std::string& name, const struct stat& st) {
  if (S_ISDIR(st.st_mode)) {
    Fd sub(openat(dir, name.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (sub.get() < 0) return errno;
    if (int err = RemoveInside(sub.get())) return err;
  }
  if (unlinkat(dir, name.c_str(), S_ISDIR(st.st_mode) ? AT_REMOVEDIR : 0) != 0 && errno != ENOENT) return errno;
  return 0;
}

// ---- backups ------------------------------------------------------------------------------

// Whether the directory dir/name holds anything; when that is unknown, it is taken to.
bool HoldsEntries(int dir, const std::string& name) {
  auto [names, err] = NamesAt(dir, name);
  return err != 0 || !names.empty();
}

// Owner, mode and times of st onto dir/name.
int KeepAttributes(int dir, const std::string& name, const struct stat& st) {
  if (fchownat(dir, name.c_str(), st.st_uid, st.st_gid, AT_SYMLINK_NOFOLLOW) != 0) return errno;
  if (!S_ISLNK(st.st_mode) && fchmodat(dir, name.c_str(), st.st_mode & 07777, 0) != 0) return errno;
  const struct timespec times[2] = {st.st_atim, st.st_mtim};
  if (utimensat(dir, name.c_str(), times, AT_SYMLINK_NOFOLLOW) != 0) return errno;
  return 0;
}

// Copies the file open as source into a new file to/name; 0 or the errno.
int CopyFileAt(int source, int to, const std::string& name) {
  Fd out(openat(to, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
  if (out.get() < 0) return errno;
  char buffer[65536];
  for (off_t at = 0;;) {
    const ssize_t n = pread(source, buffer, sizeof buffer, at);
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    if (n == 0) break;
    at += n;
    if (WriteAll(out.get(), std::string_view(buffer, static_cast<size_t>(n)), name)) return errno;
  }
  if (fsync(out.get()) != 0) return errno;
  return 0;
}

// Copies from/name (st: its lstat) to to/copy as cp -a does, links as links; pipes, sockets
// and devices hold no data and are left out. 0 or the errno; EEXIST only for copy itself.
int CopyTreeAt(int from, const std::string& name, const struct stat& st, int to, const std::string& copy) {
  if (S_ISREG(st.st_mode)) {
    Fd source(openat(from, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (source.get() < 0) return errno;
    if (int err = CopyFileAt(source.get(), to, copy)) return err;
  } else if (S_ISLNK(st.st_mode)) {
    std::string target(PATH_MAX, '\0');
    const ssize_t n = readlinkat(from, name.c_str(), target.data(), target.size());
    if (n < 0) return errno;
    target.resize(static_cast<size_t>(n));
    if (symlinkat(target.c_str(), to, copy.c_str()) != 0) return errno;
  } else if (S_ISDIR(st.st_mode)) {
    if (mkdirat(to, copy.c_str(), 0700) != 0) return errno;
    Fd source(openat(from, name.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    Fd target(openat(to, copy.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (source.get() < 0 || target.get() < 0) return errno;
    auto [names, listErr] = NamesAt(source.get(), ".");
    if (listErr != 0) return listErr;
    for (const std::string& child : names) {
      struct stat cst {};
      if (fstatat(source.get(), child.c_str(), &cst, AT_SYMLINK_NOFOLLOW) != 0) continue;
      if (int err = CopyTreeAt(source.get(), child, cst, target.get(), child)) return err == EEXIST ? EIO : err;
    }
  } else {
    return 0;
  }
  return KeepAttributes(to, copy, st);
}

std::string UtcStamp(std::time_t when) {
  std::tm utc{};
  gmtime_r(&when, &utc);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y%m%dT%H%M%SZ", &utc);
  return stamp;
}

using TBackupName = std::tuple<std::string, long, std::string>;  // stamp, counter, name

// The backups of base in dir, oldest first.
std::vector<TBackupName> BackupsOf(int dir, const std::string& base) {
  const RE2 pattern(RE2::QuoteMeta(base) + R"(\.([0-9]{8}T[0-9]{6}Z)(?:\.([0-9]{1,9}))?)");
  std::vector<TBackupName> found;
  for (std::string& name : NamesAt(dir, ".").first) {
    std::string stamp, counter;
    if (RE2::FullMatch(name, pattern, &stamp, &counter)) {
      found.emplace_back(stamp, counter.empty() ? 0 : std::stol(counter), std::move(name));
    }
  }
  std::sort(found.begin(), found.end());
  return found;
}

// A fresh hidden file in dir beside name, holding data, with the owner and mode of the file it
// will replace (st, when replacing) or newMode: its name in dir. Made exclusively and never
// through a link, whatever the directory; hidden and with a suffix no consumer globs for, so a
// leftover after a crash stays inert.
std::pair<std::string, Error> FreshBeside(int dir, const std::string& name, const std::string& path,
                                          const std::vector<std::string_view>& data, bool replacing,
                                          const struct stat& st, mode_t newMode) {
  int raw = -1, openErr = 0;
  auto [tmp, tmpErr] = MakeUnique("." + name.substr(0, 200), [&](const std::string& candidate) {
    raw = openat(dir, (candidate + ".tmp").c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                 replacing ? 0600 : newMode);
    openErr = errno;
    return raw >= 0 ? 0 : -1;
  });
  if (tmpErr) return {"", SysError("open", path, openErr)};
  tmp += ".tmp";
  Fd fd(raw);
  auto fail = [&](Error err) -> std::pair<std::string, Error> {
    unlinkat(dir, tmp.c_str(), 0);
    return {"", err};
  };
  if (auto err = WriteAllGathered(fd.get(), data, path)) return fail(err);
  if (replacing) {
    // Owner first: changing the owner may clear set-id bits that fchmod then restores.
    struct stat now {};
    if (fstat(fd.get(), &now) != 0) return fail(SysError("stat", path, errno));
    const bool sameOwner = now.st_uid == st.st_uid && now.st_gid == st.st_gid;
    if (!sameOwner && fchown(fd.get(), st.st_uid, st.st_gid) != 0) return fail(SysError("chown", path, errno));
    if (fchmod(fd.get(), st.st_mode & 07777) != 0) return fail(SysError("chmod", path, errno));
  }
  if (fsync(fd.get()) != 0) return fail(SysError("sync", path, errno));
  return {tmp, std::nullopt};
}

// Makes a rename in dir durable; the new content is in place either way.
void SyncDir(int dir) {
  Fd dirFd(openat(dir, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (dirFd.get() >= 0) fsync(dirFd.get());
}

}  // namespace

TRealDisk::TRealDisk(std::string backupRoot)
    : backupRoot_(backupRoot.empty() ? "" : utils::CleanPath(backupRoot)) {}

TRealDisk::~TRealDisk() { RemoveTemporaries(); }

bool TRealDisk::IsTemporary(const std::string& clean) const {
  return std::any_of(temporaries_.begin(), temporaries_.end(), [&](const std::string& t) {
    const std::string temporary = utils::CleanPath(t);
    return clean == temporary || utils::IsBelow(clean, temporary);
  });
}

// The run's temporaries are no change, and neither is what is kept below the backup root: the
// change is the one the backup was made for.
bool TRealDisk::Counts(const std::string& clean) const {
  return !IsTemporary(clean) && !IsBackup(clean, backupRoot_);
}

bool TRealDisk::NeedsBackup(const std::string& clean) const {
  if (backupRoot_.empty() || settled_.count(clean) || IsTemporary(clean)) return false;
  return !IsBackup(clean, backupRoot_);
}

Error TRealDisk::BackUp(int dir, const std::string& name, const struct stat& st, const std::string& clean, int source) {
  const bool holdsData = S_ISREG(st.st_mode) || (S_ISDIR(st.st_mode) && HoldsEntries(dir, name));
  if (!holdsData) return std::nullopt;

  // The root-only tree below the backup root, its own parent made as usual when missing.
  const std::string& root = backupRoot_;
  std::vector<TDir> stack;
  TWalk above(0755);
  if (auto fault = above.Start(stack)) return Failed("mkdir", root, *fault);
  std::vector<std::string> comps = Components(root);
  const std::string rootName = comps.back();
  comps.pop_back();
  if (auto fault = above.Enter(stack, comps)) return Failed("mkdir", fault->Where, *fault);
  const int parent = stack.back().Handle.get();
  if (mkdirat(parent, rootName.c_str(), 0700) != 0 && errno != EEXIST) return SysError("mkdir", root, errno);
  struct stat rootSt {};
  if (fstatat(parent, rootName.c_str(), &rootSt, AT_SYMLINK_NOFOLLOW) != 0) return SysError("stat", root, errno);
  if (S_ISDIR(rootSt.st_mode) && (rootSt.st_uid != 0 || rootSt.st_gid != 0 || (rootSt.st_mode & 07777) != 0700)) {
    if (fchownat(parent, rootName.c_str(), 0, 0, AT_SYMLINK_NOFOLLOW) != 0 ||
        fchmodat(parent, rootName.c_str(), 0700, 0) != 0) {
      return SysError("chmod", root, errno);
    }
  }
  TWalk below(0700);
  std::vector<std::string> inside = Components(root + utils::ParentDir(clean));
  inside.erase(inside.begin(), inside.begin() + static_cast<long>(comps.size()));
  if (auto fault = below.Enter(stack, inside)) return Failed("mkdir", fault->Where, *fault);
  const int to = stack.back().Handle.get();

  // A new name that sorts after every backup of the path, so that the pruning below never takes
  // the newest: a counter above the highest for a second backup in the same second (the name of
  // one pruned earlier in that second is not taken again), the newest's stamp where the clock
  // went back.
  const std::string base = utils::BaseName(clean);
  std::string stamp = UtcStamp(Clock());
  int first = 0;
  if (const auto earlier = BackupsOf(to, base); !earlier.empty() && std::get<0>(earlier.back()) >= stamp) {
    stamp = std::get<0>(earlier.back());
    first = static_cast<int>(std::get<1>(earlier.back())) + 1;
  }
  const std::string stamped = base + "." + stamp;
  std::string copy;
  int err = EEXIST;
  for (int counter = first; counter < first + 1000 && err == EEXIST; ++counter) {
    copy = counter == 0 ? stamped : stamped + "." + std::to_string(counter);
    if (source >= 0 && S_ISREG(st.st_mode)) {
      err = CopyFileAt(source, to, copy);
      if (err == 0) err = KeepAttributes(to, copy, st);
    } else {
      err = CopyTreeAt(dir, name, st, to, copy);
    }
    if (err != 0 && err != EEXIST) {
      struct stat partial {};
      if (fstatat(to, copy.c_str(), &partial, AT_SYMLINK_NOFOLLOW) == 0) RemoveAt(to, copy, partial);
    }
  }
  const std::string copyPath = Join(stack.back().Path, copy);
  if (err != 0) return SysError("back up", copyPath, err);

  const std::vector<TBackupName> all = BackupsOf(to, base);
  for (size_t i = 0; i + kBackupsKept < all.size(); ++i) {
    const std::string& name = std::get<2>(all[i]);
    struct stat old {};
    if (fstatat(to, name.c_str(), &old, AT_SYMLINK_NOFOLLOW) == 0) RemoveAt(to, name, old);
  }
  settled_.insert(clean);
  logging::Alert({std::nullopt, "info", T("backup") + ": " + copyPath});
  return std::nullopt;
}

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
  // What the walk makes counts as made by this run: nothing of it needs a backup.
  std::vector<std::string> comps = Components(path);
  std::string made;
  std::vector<TDir> stack;
  TWalk walk(mode);
  if (auto fault = walk.Start(stack)) return Failed("mkdir", "/", *fault);
  for (const std::string& c : comps) {
    made += "/" + c;
    struct stat before {};
    const bool existed = fstatat(stack.back().Handle.get(), c.c_str(), &before, AT_SYMLINK_NOFOLLOW) == 0;
    if (auto fault = walk.Enter(stack, {c})) {
      return fault->Link.empty() ? SysError("mkdir", fault->Where, fault->Errno) : Failed("mkdir", path, *fault);
    }
    if (existed) continue;
    settled_.insert(utils::CleanPath(made));
    if (Counts(utils::CleanPath(made))) ++changeCount_;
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
  const std::string clean = Absolute(path);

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
  if (replacing && static_cast<uint64_t>(place.St.st_size) == TotalSize(data)) {
    std::string current;
    if (!ReadFd(old.get(), path, current) && SameAs(current, data)) return std::nullopt;
  }
  if (replacing && options.Backup && NeedsBackup(clean)) {
    if (Error err = BackUp(dir, name, place.St, clean, old.get())) return err;
  }

  auto [tmp, tmpErr] = FreshBeside(dir, name, path, data, replacing, place.St, options.NewMode);
  if (tmpErr) return tmpErr;
  if (renameat(dir, tmp.c_str(), dir, name.c_str()) != 0) {
    const int err = errno;
    unlinkat(dir, tmp.c_str(), 0);
    return SysError("rename", path, err);
  }
  if (!replacing) settled_.insert(clean);
  if (Counts(clean)) ++changeCount_;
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
  const std::string path = Join(place.Stack.back().Path, tmp);
  temporaries_.push_back(path);
  return {path, std::nullopt};
}

Error TRealDisk::Replace(const std::string& beside, const std::string& target) {
  TPlace place;
  if (auto fault = Locate(target, true, place)) return Failed("rename", target, *fault);
  if (utils::CleanPath(utils::ParentDir(beside)) != utils::CleanPath(place.Stack.back().Path)) {
    return SysError("rename", target, EXDEV);
  }
  const std::string clean = Absolute(target);
  if (place.Exists && S_ISREG(place.St.st_mode) && NeedsBackup(clean)) {
    if (Error err = BackUp(place.Dir(), place.Name, place.St, clean)) return err;
  }
  if (renameat(place.Dir(), utils::BaseName(beside).c_str(), place.Dir(), place.Name.c_str()) != 0) {
    return SysError("rename", target, errno);
  }
  std::erase(temporaries_, beside);
  if (!place.Exists) settled_.insert(clean);
  if (Counts(clean)) ++changeCount_;
  SyncDir(place.Dir());
  return std::nullopt;
}

Error TRealDisk::RemoveAll(const std::string& path, const TWriteOptions& options) {
  const std::string clean = Absolute(path);
  if (clean == "/") return SysError("remove", path, EBUSY);
  TPlace place;
  if (auto fault = Locate(path, false, place)) {
    if (fault->Link.empty() && (fault->Errno == ENOENT || fault->Errno == ENOTDIR)) return std::nullopt;
    return Failed("remove", path, *fault);
  }
  if (!place.Exists) return std::nullopt;
  if (options.Backup && NeedsBackup(clean)) {
    if (Error err = BackUp(place.Dir(), place.Name, place.St, clean)) return err;
  }
  if (int err = RemoveAt(place.Dir(), place.Name, place.St)) return SysError("remove", path, err);
  settled_.insert(clean);
  if (Counts(clean)) ++changeCount_;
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
  if (!made.second) temporaries_.push_back(made.first);
  return made;
}

std::pair<std::string, Error> TRealDisk::MakeTempDir(const std::string& prefix) {
  TPlace place;
  if (auto fault = Locate(prefix, false, place)) return {"", Failed("create", prefix + ".*", *fault)};
  auto made = MakeUnique(prefix, [&](const std::string& name) {
    return mkdirat(place.Dir(), utils::BaseName(name).c_str(), 0755);
  });
  if (!made.second) temporaries_.push_back(made.first);
  return made;
}

void TRealDisk::RemoveTemporaries() {
  while (!temporaries_.empty()) {
    TPlace place;
    if (!Locate(temporaries_.back(), false, place) && place.Exists) RemoveAt(place.Dir(), place.Name, place.St);
    temporaries_.pop_back();
  }
}

}  // namespace platform
