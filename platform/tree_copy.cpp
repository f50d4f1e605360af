#include "platform/tree_copy.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <expected>
#include <vector>

#include "platform/disk.h"
#include "platform/fd.h"
#include "platform/safe_walk.h"

namespace platform {

namespace {

// Owner, mode and times of st onto dir/name.
int KeepAttributes(int dir, const std::string& name, const struct stat& st) {
  if (fchownat(dir, name.c_str(), st.st_uid, st.st_gid, AT_SYMLINK_NOFOLLOW) != 0) return errno;
  if (!S_ISLNK(st.st_mode) && fchmodat(dir, name.c_str(), st.st_mode & 07777, 0) != 0) return errno;
  const struct timespec times[2] = {st.st_atim, st.st_mtim};
  if (utimensat(dir, name.c_str(), times, AT_SYMLINK_NOFOLLOW) != 0) return errno;
  return 0;
}

// Bytes [from, to) of in at the same place in out.
int CopyRange(int in, int out, off_t from, off_t to) {
  char buffer[65536];
  while (from < to) {
    const ssize_t n = pread(in, buffer, static_cast<size_t>(std::min<off_t>(sizeof buffer, to - from)), from);
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    if (n == 0) break;  // cut short meanwhile
    for (ssize_t done = 0; done < n;) {
      const ssize_t w = pwrite(out, buffer + done, static_cast<size_t>(n - done), from + done);
      if (w < 0) {
        if (errno == EINTR) continue;
        return errno;
      }
      done += w;
    }
    from += n;
  }
  return 0;
}

// A step of a copy: what it came to, or the errno of the system call that failed.
using TCopyStep = std::expected<Copied, int>;

// Copies the file open as source into a new file to/name, its holes kept as holes: only the
// data the file holds is read and written, so a sparse gigabyte costs what it really holds.
TCopyStep CopyFileAt(int source, int to, const std::string& name, uint64_t limit) {
  struct stat st {};
  if (fstat(source, &st) != 0) return std::unexpected(errno);
  if (static_cast<uint64_t>(st.st_size) > limit) return Copied::TooLarge;
  Fd out(openat(to, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
  if (out.get() < 0) return std::unexpected(errno);
  const off_t size = st.st_size;
  for (off_t at = 0; at < size;) {
    off_t data = lseek(source, at, SEEK_DATA);
    if (data < 0) {
      if (errno == ENXIO) break;  // a hole up to the end
      if (errno != EINVAL) return std::unexpected(errno);
      data = at;  // no hole finding here: the rest as data
    }
    off_t hole = lseek(source, data, SEEK_HOLE);
    if (hole < 0) hole = size;
    if (static_cast<uint64_t>(hole) > limit) return Copied::TooLarge;  // grown meanwhile
    if (int err = CopyRange(source, out.get(), data, hole)) return std::unexpected(err);
    at = hole;
  }
  if (ftruncate(out.get(), size) != 0) return std::unexpected(errno);
  if (fsync(out.get()) != 0) return std::unexpected(errno);
  return Copied::Yes;
}

TCopyStep CopyAt(int from, const std::string& name, const struct stat& st, int to, const std::string& copy,
                 uint64_t limit, int depth);

// The entries of the directory from/name into the new directory to/copy.
TCopyStep CopyDirAt(int from, const std::string& name, int to, const std::string& copy, uint64_t limit, int depth) {
  if (mkdirat(to, copy.c_str(), 0700) != 0) return std::unexpected(errno);
  Fd source(openat(from, name.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  Fd target(openat(to, copy.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (source.get() < 0 || target.get() < 0) return std::unexpected(errno);
  const auto names = NamesAt(source.get(), ".");
  if (!names) return std::unexpected(names.error().Errno);
  for (const std::string& child : *names) {
    struct stat cst {};
    if (fstatat(source.get(), child.c_str(), &cst, AT_SYMLINK_NOFOLLOW) != 0) continue;
    const TCopyStep step = CopyAt(source.get(), child, cst, target.get(), child, limit, depth + 1);
    if (!step) return std::unexpected(step.error() == EEXIST ? EIO : step.error());
    if (*step != Copied::Yes) return step;
  }
  return Copied::Yes;
}

TCopyStep CopyAt(int from, const std::string& name, const struct stat& st, int to, const std::string& copy,
                 uint64_t limit, int depth) {
  if (depth > kMaxDepth) return Copied::TooDeep;
  if (S_ISREG(st.st_mode)) {
    Fd source(openat(from, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (source.get() < 0) return std::unexpected(errno);
    const TCopyStep step = CopyFileAt(source.get(), to, copy, limit);
    if (!step || *step != Copied::Yes) return step;
  } else if (S_ISLNK(st.st_mode)) {
    std::string target(PATH_MAX, '\0');
    const ssize_t n = readlinkat(from, name.c_str(), target.data(), target.size());
    if (n < 0) return std::unexpected(errno);
    target.resize(static_cast<size_t>(n));
    if (symlinkat(target.c_str(), to, copy.c_str()) != 0) return std::unexpected(errno);
  } else if (S_ISDIR(st.st_mode)) {
    const TCopyStep step = CopyDirAt(from, name, to, copy, limit, depth);
    if (!step || *step != Copied::Yes) return step;
  } else {
    return Copied::Yes;
  }
  if (int err = KeepAttributes(to, copy, st)) return std::unexpected(err);
  return Copied::Yes;
}

int RemoveTree(int dir, const std::string& name, const struct stat& st);

}  // namespace

TResult<Copied> CopyTreeAt(int from, const std::string& name, const struct stat& st, int to, const std::string& copy,
                           uint64_t limit, const std::string& shown) {
  const TCopyStep step = CopyAt(from, name, st, to, copy, limit, 0);
  // Too large or too deep leaves nothing either: a part of a tree is no backup.
  if ((!step && step.error() != EEXIST) || (step && *step != Copied::Yes)) {
    struct stat partial {};
    if (fstatat(to, copy.c_str(), &partial, AT_SYMLINK_NOFOLLOW) == 0) RemoveTree(to, copy, partial);
  }
  if (!step) return Fail(SysError(ErrorKind::CopyFile, "back up", shown, step.error()));
  return *step;
}

bool HoldsEntries(int dir, const std::string& name) {
  const auto names = NamesAt(dir, name);
  return !names || !names->empty();
}

TResult<> RemoveAt(int dir, const std::string& name, const struct stat& st, const std::string& shown) {
  if (int err = RemoveTree(dir, name, st)) return Fail(SysError(ErrorKind::RemoveFile, "remove", shown, err));
  return {};
}

namespace {

// Goes down one directory at a time, holding only the directory it is in: the way back up is
// "..", checked against the device and inode it came from, so that a tree moved meanwhile is
// never emptied in the wrong place. 0 or the errno.
int RemoveTree(int dir, const std::string& name, const struct stat& st) {
  if (S_ISDIR(st.st_mode)) {
    struct TLevel {
      dev_t Dev;
      ino_t Ino;
      std::string Name;  // the name of the level below, in this one
    };
    std::vector<TLevel> above;
    Fd here(openat(dir, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (here.get() < 0) return errno;
    for (;;) {
      const auto names = NamesAt(here.get(), ".");
      if (!names) return names.error().Errno;
      bool descended = false;
      for (const std::string& child : *names) {
        struct stat cst {};
        if (fstatat(here.get(), child.c_str(), &cst, AT_SYMLINK_NOFOLLOW) != 0) {
          if (errno == ENOENT) continue;
          return errno;
        }
        if (S_ISDIR(cst.st_mode)) {
          Fd below(openat(here.get(), child.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
          if (below.get() < 0) return errno;
          struct stat now {};
          if (fstat(here.get(), &now) != 0) return errno;
          above.push_back({now.st_dev, now.st_ino, child});
          here = std::move(below);
          descended = true;
          break;
        }
        if (unlinkat(here.get(), child.c_str(), 0) != 0 && errno != ENOENT) return errno;
      }
      if (descended) continue;
      if (above.empty()) break;
      Fd up(openat(here.get(), "..", O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
      struct stat upSt {};
      if (up.get() < 0 || fstat(up.get(), &upSt) != 0) return errno;
      if (upSt.st_dev != above.back().Dev || upSt.st_ino != above.back().Ino) return EXDEV;
      if (unlinkat(up.get(), above.back().Name.c_str(), AT_REMOVEDIR) != 0 && errno != ENOENT) return errno;
      above.pop_back();
      here = std::move(up);
    }
  }
  if (unlinkat(dir, name.c_str(), S_ISDIR(st.st_mode) ? AT_REMOVEDIR : 0) != 0 && errno != ENOENT) return errno;
  return 0;
}

}  // namespace

}  // namespace platform
