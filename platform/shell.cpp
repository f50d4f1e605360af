#include "platform/shell.h"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <signal.h>

#include <cerrno>
#include <chrono>
#include <optional>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "logging/logger.h"
#include "platform/interrupt.h"
#include "utils/text.h"

namespace platform {

using utils::Error;
using utils::ErrnoText;
using utils::TrimUnicodeSpace;

namespace {

bool IsExecutableFile(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

// The program file for name, found as execvp finds it: a name with "/" is taken as it is,
// any other name is sought in the directories of PATH (an empty entry is the current one).
std::pair<std::string, Error> LookPath(const std::string& name) {
  if (name.find('/') != std::string::npos) {
    if (IsExecutableFile(name)) return {name, std::nullopt};
    const int code = ::access(name.c_str(), X_OK) == 0 ? EACCES : errno;
    return {"", "start " + name + ": " + ErrnoText(code)};
  }
  if (!name.empty()) {
    const char* env = std::getenv("PATH");
    const std::string path = env ? env : "/bin:/usr/bin";
    std::string::size_type start = 0;
    while (start <= path.size()) {
      std::string::size_type end = path.find(':', start);
      if (end == std::string::npos) end = path.size();
      std::string dir = path.substr(start, end - start);
      std::string candidate = (dir.empty() ? "." : dir) + "/" + name;
      if (IsExecutableFile(candidate)) return {candidate, std::nullopt};
      start = end + 1;
    }
  }
  return {"", "executable file not found in $PATH"};
}

std::string SignalName(int signal) {
  const char* description = sigdescr_np(signal);  // untranslated, unlike strsignal
  if (description == nullptr) return "signal " + std::to_string(signal);
  std::string name = description;
  for (char& c : name)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return name;
}

void WriteAll(int fd, std::string_view data) {
  while (!data.empty()) {
    ssize_t n = ::write(fd, data.data(), data.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;  // the copy is best effort; the captured output is what counts
    data.remove_prefix(static_cast<size_t>(n));
  }
}

struct Pipe {
  int read = -1;
  int write = -1;
  bool Open() {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) return false;
    read = fds[0];
    write = fds[1];
    return true;
  }
  void CloseWrite() {
    if (write >= 0) ::close(write);
    write = -1;
  }
  void CloseRead() {
    if (read >= 0) ::close(read);
    read = -1;
  }
  ~Pipe() {
    CloseWrite();
    CloseRead();
  }
};

// How long a command told to stop by an interruption has before it is killed.
constexpr std::chrono::seconds kStopGrace{5};

// Copies both pipes until every writer has closed them: into the buffer and the log file for
// standard output, to standard error and/or the log file for error output. Each line of
// standard output goes to onLine, where there is one, as soon as it is complete. Once the run is
// interrupted, the command's process group (group) that has not ended within kStopGrace is killed.
void Drain(Pipe& out, Pipe& err, std::string& buffer, int logFd, bool verbose, const TLineSink& onLine, pid_t group) {
  size_t handed = 0;  // buffer up to here has gone to onLine
  char chunk[65536];
  std::optional<std::chrono::steady_clock::time_point> stopAt;
  while (out.read >= 0 || err.read >= 0) {
    if (Interruption() && !stopAt) stopAt = std::chrono::steady_clock::now() + kStopGrace;
    if (stopAt && std::chrono::steady_clock::now() >= *stopAt) ::kill(-group, SIGKILL);
    pollfd fds[2] = {{out.read, POLLIN, 0}, {err.read, POLLIN, 0}};
    const int ready = ::poll(fds, 2, stopAt ? 200 : -1);
    if (ready <= 0) {
      if (ready == 0 || errno == EINTR) continue;
      return;
    }
    for (int i = 0; i < 2; ++i) {
      Pipe& pipe = i == 0 ? out : err;
      if (pipe.read < 0 || fds[i].revents == 0) continue;
      ssize_t n = ::read(pipe.read, chunk, sizeof chunk);
      if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
      if (n <= 0) {
        pipe.CloseRead();
        continue;
      }
      const std::string_view data(chunk, static_cast<size_t>(n));
      if (i == 0) {
        buffer.append(data);
        for (size_t nl; onLine && (nl = buffer.find('\n', handed)) != std::string::npos; handed = nl + 1)
          onLine(std::string_view(buffer).substr(handed, nl - handed));
      } else if (verbose) {
        WriteAll(STDERR_FILENO, data);
      }
      if (logFd >= 0) WriteAll(logFd, data);
    }
  }
  if (onLine && handed < buffer.size()) onLine(std::string_view(buffer).substr(handed));
}

}  // namespace

std::pair<std::string, Error> TShellSettings::ShellExec(const std::string& command) const {
  return ShellExec(command, TLineSink());
}

std::pair<std::string, Error> TShellSettings::ShellExec(const std::string& command, const TLineSink& onLine) const {
  if (Interruption()) return {"", "not started: the run was interrupted"};
  auto [program, lookError] = LookPath(Shell);
  if (lookError) return {"", lookError};

  const logging::TLogSettings& settings = logging::Settings();
  const int logFd = settings.Fd;
  const bool verbose = settings.Verbose;

  Pipe out, err;
  if (!out.Open() || (logFd >= 0 && !err.Open()))
    return {"", "pipe: " + ErrnoText(errno)};

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out.write, STDOUT_FILENO);
  if (logFd >= 0)
    posix_spawn_file_actions_adddup2(&actions, err.write, STDERR_FILENO);
  else if (!verbose)
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  // else: the command writes straight to our own standard error

  // A fresh signal mask, and the signals the program ignores for itself back to their defaults:
  // SIGPIPE so that pipelines end as usual, SIGXFSZ so that a command over the file-size limit
  // ends as it would from a shell.
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t none, ignoredHere;
  sigemptyset(&none);
  sigemptyset(&ignoredHere);
  sigaddset(&ignoredHere, SIGPIPE);
  sigaddset(&ignoredHere, SIGXFSZ);
  posix_spawnattr_setsigmask(&attributes, &none);
  posix_spawnattr_setsigdefault(&attributes, &ignoredHere);
  // A process group of its own, so that an interrupted run stops the whole command, a pipeline's
  // every part and whatever the shell started, and nothing else.
  posix_spawnattr_setpgroup(&attributes, 0);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETPGROUP);

  std::string shell = Shell, dashC = "-c", line = command;
  char* argv[] = {shell.data(), dashC.data(), line.data(), nullptr};
  pid_t pid = -1;
  const int spawnError = posix_spawn(&pid, program.c_str(), &actions, &attributes, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  out.CloseWrite();
  err.CloseWrite();
  if (spawnError != 0) return {"", "start " + program + ": " + ErrnoText(spawnError)};

  SetRunningGroup(pid);
  if (Interruption()) ::kill(-pid, SIGTERM);  // interrupted while it started
  std::string buffer;
  Drain(out, err, buffer, logFd, verbose, onLine, pid);

  // The ended command stays a zombie, its process id taken, until the group is no longer named.
  siginfo_t info{};
  while (::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOWAIT) < 0 && errno == EINTR) {
  }
  SetRunningGroup(0);
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return {TrimUnicodeSpace(buffer), "wait: " + ErrnoText(errno)};
  }

  Error result;
  if (WIFEXITED(status) && WEXITSTATUS(status) != 0)
    result = "exit status " + std::to_string(WEXITSTATUS(status));
  else if (WIFSIGNALED(status))
    result = "signal: " + SignalName(WTERMSIG(status));
  return {TrimUnicodeSpace(buffer), result};
}

}  // namespace platform
