#pragma once
// For the tests: a body run in a child process, so that limits it sets (open files, file size)
// and signals it meets stay there.
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <functional>

namespace platform {

// Runs body in a child process; its exit status, or -1 when it did not exit.
inline int InChild(const std::function<int()>& body) {
  std::fflush(nullptr);
  const pid_t pid = fork();
  if (pid < 0) return -1;
  if (pid == 0) _exit(body());
  int status = 0;
  if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

}  // namespace platform
