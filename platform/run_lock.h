#pragma once
// One run at a time: two runs that read the same configuration and each write it back would
// lose one's changes. A run holds an exclusive lock on a file under /run until it ends.
#include <sys/types.h>

#include <chrono>
#include <functional>
#include <string>

#include "platform/error.h"

namespace platform {

inline constexpr char kRunLock[] = "/run/tavi-monitoring.lock";

// The lock, held while the object lives (and so, at the latest, until the process ends).
class TRunLock {
 public:
  TRunLock() = default;
  explicit TRunLock(int fd) : fd_(fd) {}
  TRunLock(TRunLock&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
  TRunLock& operator=(TRunLock&& other) noexcept;
  TRunLock(const TRunLock&) = delete;
  TRunLock& operator=(const TRunLock&) = delete;
  ~TRunLock();
  bool Held() const { return fd_ >= 0; }

 private:
  int fd_ = -1;
};

// Takes the lock at path, waiting up to wait while another run holds it; onWait is called once,
// with the holder's process id, when the wait begins, and stop is asked between two tries whether
// to give up (an interrupted run). The file, root's and readable by all, then names this process.
// A lock not taken is a failure of kind Locked: "another run, process PID, holds the lock" (or
// "another run holds the lock" where its process is not known) when another run held it all
// the time, "cannot take the lock" otherwise; its subject is path.
TResult<TRunLock> TakeRunLock(const std::string& path, std::chrono::milliseconds wait,
                              const std::function<void(const std::string& holder)>& onWait,
                              const std::function<bool()>& stop);

}  // namespace platform
