#include "platform/run_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <thread>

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

TLockResult TakeRunLock(const std::string& path, std::chrono::milliseconds wait,
                        const std::function<void(const std::string& holder)>& onWait,
                        const std::function<bool()>& stop) {
  TLockResult result;
  // No link is followed and nothing but a regular file of root's is taken: /run is root's, but a
  // file planted there by a mistake must neither be locked in place of the real one nor written.
  // A second name of the file (a hard link) would have another file of root's truncated.
  const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY, 0644);
  if (fd < 0) {
    result.Err = utils::SysError("open", path, errno);
    return result;
  }
  TRunLock lock(fd);
  struct stat st {};
  if (::fstat(fd, &st) != 0) {
    result.Err = utils::SysError("stat", path, errno);
    return result;
  }
  if (!S_ISREG(st.st_mode) || st.st_uid != ::geteuid() || (st.st_mode & (S_IWGRP | S_IWOTH))) {
    result.Err = utils::SysError("lock", path, EPERM);
    return result;
  }
  if (st.st_nlink != 1) {
    result.Err = utils::SysError("lock", path, EMLINK);
    return result;
  }
  const auto deadline = std::chrono::steady_clock::now() + wait;
  for (bool first = true;; first = false) {
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) break;
    if (errno != EWOULDBLOCK && errno != EINTR) {
      result.Err = utils::SysError("flock", path, errno);
      return result;
    }
    if (first && onWait) onWait(HolderOf(fd));
    if (std::chrono::steady_clock::now() >= deadline || (stop && stop())) {
      result.Holder = HolderOf(fd);
      result.Busy = true;
      result.Err = utils::SysError("flock", path, EWOULDBLOCK);
      return result;
    }
    std::this_thread::sleep_for(kTry);
  }
  const std::string pid = std::to_string(::getpid()) + "\n";
  if (::ftruncate(fd, 0) != 0 || ::pwrite(fd, pid.data(), pid.size(), 0) != static_cast<ssize_t>(pid.size())) {
    result.Err = utils::SysError("write", path, errno);
    return result;
  }
  result.Lock = std::move(lock);
  return result;
}

}  // namespace platform
