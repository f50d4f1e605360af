#include "platform/atomic_file.h"

#include <fcntl.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>

#include "platform/disk.h"
#include "platform/fd.h"
#include "utils/temp_name.h"

namespace platform {

TResult<std::string> MakeUnique(ErrorKind kind, const std::string& prefix,
                                const std::function<int(const std::string&)>& make) {
  int err = EEXIST;
  for (int attempt = 0; attempt < 16 && err == EEXIST; ++attempt) {
    std::string name = utils::MkTmpName(prefix);
    if (make(name) == 0) return name;
    err = errno;
  }
  return Fail(SysError(kind, "create", prefix + ".*", err));
}

TResult<> WriteAllGathered(int fd, const std::vector<std::string_view>& pieces, const std::string& path) {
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
      return Fail(SysError(ErrorKind::WriteFile, "write", path, errno));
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
  return {};
}

TResult<std::string> ReadFd(int fd, const std::string& path) {
  struct stat st {};
  if (fstat(fd, &st) != 0) return Fail(SysError(ErrorKind::ReadFile, "stat", path, errno));
  std::string buffer;
  // The size is a hint: the file may change while it is read, so read until the end; the
  // one spare byte lets the end show without another round.
  buffer.resize(static_cast<size_t>(st.st_size > 0 ? st.st_size : 0) + 1);
  size_t used = 0;
  for (;;) {
    if (used == buffer.size()) buffer.resize(buffer.size() * 2);
    const ssize_t n = read(fd, buffer.data() + used, buffer.size() - used);
    if (n < 0) {
      if (errno == EINTR) continue;
      return Fail(SysError(ErrorKind::ReadFile, "read", path, errno));
    }
    if (n == 0) break;
    used += static_cast<size_t>(n);
  }
  buffer.resize(used);
  return buffer;
}

TResult<std::string> FreshBeside(int dir, const std::string& name, const std::string& path,
                                 const std::vector<std::string_view>& data, bool replacing, const struct stat& st,
                                 mode_t newMode, bool keepName) {
  int raw = -1, openErr = 0;
  // In a staging directory of its own the name ends in the target's, whose extension a tool may
  // look at; beside the target it is BesideName's.
  const TBesideName form = keepName ? TBesideName{".", utils::kTmpRandomHex, "." + name.substr(0, 200)} : BesideName(name);
  // MakeUnique adds the "." that ends the head, and the random part.
  auto made = MakeUnique(ErrorKind::WriteFile, form.Head.substr(0, form.Head.size() - 1), [&](const std::string& candidate) {
    raw = openat(dir, (candidate + form.Tail).c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                 replacing ? 0600 : newMode);
    openErr = errno;
    return raw >= 0 ? 0 : -1;
  });
  if (!made) return Fail(SysError(ErrorKind::WriteFile, "open", path, openErr));
  const std::string tmp = *made + form.Tail;
  Fd fd(raw);
  auto fail = [&](TError err) -> TResult<std::string> {
    unlinkat(dir, tmp.c_str(), 0);
    return Fail(std::move(err));
  };
  if (auto written = WriteAllGathered(fd.get(), data, path); !written) return fail(written.error());
  if (replacing) {
    // Owner first: changing the owner may clear set-id bits that fchmod then restores.
    struct stat now {};
    if (fstat(fd.get(), &now) != 0) return fail(SysError(ErrorKind::WriteFile, "stat", path, errno));
    const bool sameOwner = now.st_uid == st.st_uid && now.st_gid == st.st_gid;
    if (!sameOwner && fchown(fd.get(), st.st_uid, st.st_gid) != 0) {
      return fail(SysError(ErrorKind::WriteFile, "chown", path, errno));
    }
    if (fchmod(fd.get(), st.st_mode & 07777) != 0) return fail(SysError(ErrorKind::WriteFile, "chmod", path, errno));
  }
  if (fsync(fd.get()) != 0) return fail(SysError(ErrorKind::WriteFile, "sync", path, errno));
  return tmp;
}

void SyncDir(int dir) {
  Fd dirFd(openat(dir, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (dirFd.get() >= 0) fsync(dirFd.get());
}

}  // namespace platform
