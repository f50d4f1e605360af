#include "platform/run_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <thread>

#include "utils/catalog.h"
#include "utils/text.h"

namespace platform {

namespace {

constexpr std::chrono::milliseconds kTry{100};

// The process id the file names: what the holder wrote there once it had the lock.
std::string HolderOf(int fd) {
  char buffer[32];
  const ssize_t n = ::pread(fd, buffer, sizeof buffer - 1, 0);
  if (n <= 0) return "";
  std::string text(utils::TrimBlanks(std::string_view(buffer, static_cast<size_t>(n))));
  while (!text.empty() && text.back() == '\n') text.pop_back();
  for (const char c : text) {
    if (c < '0' || c > '9') return "";
  }
  return text;
}

TError CannotTake(const std::string& path, const char* op, int err) {
  return SysError(ErrorKind::Locked, op, path, err).As(ErrorKind::Locked, T("cannot take the lock"), path);
}

}  // namespace

TRunLock& TRunLock::operator=(TRunLock&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = other.fd_;
    other.fd_ = -1;
  }
  return *this;
}

TRunLock::~TRunLock() {
  if (fd_ >= 0) ::close(fd_);
}

TResult<TRunLock> TakeRunLock(const std::string& path, std::chrono::milliseconds wait,
                              const std::function<void(const std::string& holder)>& onWait,
                              const std::function<bool()>& stop) {
  // No link is followed and nothing but a regular file of root's is taken: /run is root's, but a
  // file planted there by a mistake must neither be locked in place of the real one nor written.
  // A second name of the file (a hard link) would have another file of root's truncated.
  const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY, 0644);
  if (fd < 0) return Fail(CannotTake(path, "open", errno));
  TRunLock lock(fd);
  struct stat st {};
  if (::fstat(fd, &st) != 0) return Fail(CannotTake(path, "stat", errno));
  if (!S_ISREG(st.st_mode) || st.st_uid != ::geteuid() || (st.st_mode & (S_IWGRP | S_IWOTH))) {
    return Fail(CannotTake(path, "lock", EPERM));
  }
  if (st.st_nlink != 1) return Fail(CannotTake(path, "lock", EMLINK));
  const auto deadline = std::chrono::steady_clock::now() + wait;
  bool told = false;
  for (int tries = 0;; ++tries) {
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) break;
    if (errno != EWOULDBLOCK && errno != EINTR) return Fail(CannotTake(path, "flock", errno));
    const bool givingUp = std::chrono::steady_clock::now() >= deadline || (stop && stop());
    // The holder names itself right after it took the lock: where its name is not there yet at
    // the first try, the wait is told at the next one.
    if (!told && onWait) {
      const std::string holder = HolderOf(fd);
      if (!holder.empty() || tries > 0 || givingUp) {
        onWait(holder);
        told = true;
      }
    }
    if (givingUp) {
      const std::string holder = HolderOf(fd);
      const std::string held =
          holder.empty() ? T("another run holds the lock") : Tf("another run, process %s, holds the lock", holder);
      return Fail(SysError(ErrorKind::Locked, "flock", path, EWOULDBLOCK).As(ErrorKind::Locked, held, path));
    }
    std::this_thread::sleep_for(kTry);
  }
  const std::string pid = std::to_string(::getpid()) + "\n";
  if (::ftruncate(fd, 0) != 0 || ::pwrite(fd, pid.data(), pid.size(), 0) != static_cast<ssize_t>(pid.size())) {
    return Fail(CannotTake(path, "write", errno));
  }
  return lock;
}

}  // namespace platform
