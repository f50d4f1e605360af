#include "platform/tree_copy.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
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

// Copies the file open as source into a new file to/name, its holes kept as holes: only the
// data the file holds is read and written, so a sparse gigabyte costs what it really holds.
int CopyFileAt(int source, int to, const std::string& name, uint64_t limit) {
  struct stat st {};
  if (fstat(source, &st) != 0) return errno;
  if (static_cast<uint64_t>(st.st_size) > limit) return kCopyTooLarge;
  Fd out(openat(to, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
  if (out.get() < 0) return errno;
  const off_t size = st.st_size;
  for (off_t at = 0; at < size;) {
    off_t data = lseek(source, at, SEEK_DATA);
    if (data < 0) {
      if (errno == ENXIO) break;  // a hole up to the end
      if (errno != EINVAL) return errno;
      data = at;  // no hole finding here: the rest as data
    }
    off_t hole = lseek(source, data, SEEK_HOLE);
    if (hole < 0) hole = size;
    if (static_cast<uint64_t>(hole) > limit) return kCopyTooLarge;  // grown meanwhile
    if (int err = CopyRange(source, out.get(), data, hole)) return err;
    at = hole;
  }
  if (ftruncate(out.get(), size) != 0) return errno;
  if (fsync(out.get()) != 0) return errno;
  return 0;
}

int CopyAt(int from, const std::string& name, const struct stat& st, int to, const std::string& copy, uint64_t limit,
           int depth) {
  if (depth > kMaxDepth) return kCopyTooDeep;
  if (S_ISREG(st.st_mode)) {
    Fd source(openat(from, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (source.get() < 0) return errno;
    if (int err = CopyFileAt(source.get(), to, copy, limit)) return err;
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
      if (int err = CopyAt(source.get(), child, cst, target.get(), child, limit, depth + 1)) {
        return err == EEXIST ? EIO : err;
      }
    }
  } else {
    return 0;
  }
  return KeepAttributes(to, copy, st);
}

}  // namespace

int CopyTreeAt(int from, const std::string& name, const struct stat& st, int to, const std::string& copy,
               uint64_t limit) {
  const int err = CopyAt(from, name, st, to, copy, limit, 0);
  if (err != 0 && err != EEXIST) {
    struct stat partial {};
    if (fstatat(to, copy.c_str(), &partial, AT_SYMLINK_NOFOLLOW) == 0) RemoveAt(to, copy, partial);
  }
  return err;
}

bool HoldsEntries(int dir, const std::string& name) {
  auto [names, err] = NamesAt(dir, name);
  return err != 0 || !names.empty();
}

// Goes down one directory at a time, holding only the directory it is in: the way back up is
// "..", checked against the device and inode it came from, so that a tree moved meanwhile is
// never emptied in the wrong place.
int RemoveAt(int dir, const std::string& name, const struct stat& st) {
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
      auto [names, listErr] = NamesAt(here.get(), ".");
      if (listErr != 0) return listErr;
      bool descended = false;
      for (const std::string& child : names) {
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

}  // namespace platform
