#include "platform/runner.h"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <signal.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <expected>
#include <optional>
#include <string_view>
#include <tuple>
#include <vector>

#include "logging/logger.h"
#include "platform/interrupt.h"
#include "utils/errno_text.h"
#include "utils/text.h"

namespace platform {

using utils::ErrnoText;
using utils::TrimUnicodeSpace;

namespace {

bool IsExecutableFile(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

// The program file for name, or why there is none.
std::expected<std::string, std::string> LookPath(const std::string& name) {
  if (name.find('/') != std::string::npos) {
    if (IsExecutableFile(name)) return name;
    const int code = ::access(name.c_str(), X_OK) == 0 ? EACCES : errno;
    return std::unexpected("start " + name + ": " + ErrnoText(code));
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
      if (IsExecutableFile(candidate)) return candidate;
      start = end + 1;
    }
  }
  return std::unexpected("executable file not found in $PATH");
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

}  // namespace

// A command's own process and its pipes, read as the caller asks: into the buffer and the log
// file for standard output, to standard error and/or the log file for error output. Each line of
// standard output goes to onLine, where there is one, as soon as it is complete. Once the run is
// interrupted, the command's process group that has not ended within kStopGrace is killed.
class TChild {
 public:
  TChild() = default;
  TChild(const TChild&) = delete;
  TChild& operator=(const TChild&) = delete;

  // Starts command: "" once it runs, else why it could not start.
  std::string Start(const TCommand& command);
  // Reads what the command wrote, waiting at most timeoutMs for something to come (-1: until
  // something comes); false once both pipes are closed.
  bool Pump(int timeoutMs, const TLineSink& onLine);
  // Reads to the end and reaps the command: how it ended.
  TOutcome End(const TLineSink& onLine);
  // Stops a command that still runs (its whole group) and reaps it.
  void Stop();
  // Whether the last Pump read anything.
  bool Read() const { return read_; }

 private:
  Pipe out_, err_;
  std::string buffer_;
  size_t handed_ = 0;  // buffer_ up to here has gone to onLine
  int logFd_ = -1;
  bool verbose_ = false;
  pid_t pid_ = -1;
  bool read_ = false;
  std::optional<std::chrono::steady_clock::time_point> stopAt_;
};

namespace {

// The command's own process, in a process group of its own: its standard output into out (or
// into its output file), its error output into out as well where it joins, else into err where
// a log file takes it, else to the program's own standard error (verbose) or nowhere.
std::expected<pid_t, std::string> Spawn(const TCommand& command, const std::string& program, const Pipe& out,
                                        const Pipe& err, int logFd, bool verbose) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (command.OutputFile.empty()) {
    posix_spawn_file_actions_adddup2(&actions, out.write, STDOUT_FILENO);
  } else {
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, command.OutputFile.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW, 0600);
  }
  if (command.JoinErrors)
    posix_spawn_file_actions_adddup2(&actions, out.write, STDERR_FILENO);
  else if (logFd >= 0)
    posix_spawn_file_actions_adddup2(&actions, err.write, STDERR_FILENO);
  else if (!verbose)
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  // else: the command writes straight to our own standard error

  // A fresh signal mask, and the signals the program ignores for itself back to their defaults:
  // SIGPIPE so that a pipe's writer ends as usual, SIGXFSZ so that a command over the file-size
  // limit ends as it would from a shell.
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t none, ignoredHere;
  sigemptyset(&none);
  sigemptyset(&ignoredHere);
  sigaddset(&ignoredHere, SIGPIPE);
  sigaddset(&ignoredHere, SIGXFSZ);
  posix_spawnattr_setsigmask(&attributes, &none);
  posix_spawnattr_setsigdefault(&attributes, &ignoredHere);
  // A process group of its own, so that an interrupted run stops the whole command, whatever it
  // started in turn, and nothing else.
  posix_spawnattr_setpgroup(&attributes, 0);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETPGROUP);

  std::vector<char*> argv;
  std::vector<std::string> words = command.Argv;
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  pid_t pid = -1;
  const int spawnError = posix_spawn(&pid, program.c_str(), &actions, &attributes, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  if (spawnError != 0) return std::unexpected("start " + program + ": " + ErrnoText(spawnError));
  return pid;
}

// Waits for the process that ended to be reaped: how it ended, "" for exit status 0.
std::string Reap(pid_t pid) {
  // The ended command stays a zombie, its process id taken, until the group is no longer named.
  siginfo_t info{};
  while (::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOWAIT) < 0 && errno == EINTR) {
  }
  ForgetRunningGroup(pid);
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return "wait: " + ErrnoText(errno);
  }
  if (WIFEXITED(status) && WEXITSTATUS(status) != 0) return "exit status " + std::to_string(WEXITSTATUS(status));
  if (WIFSIGNALED(status)) return "signal: " + SignalName(WTERMSIG(status));
  return "";
}

}  // namespace

std::optional<std::string> FindProgram(const std::string& name) {
  auto program = LookPath(name);
  if (!program) return std::nullopt;
  return std::move(*program);
}

std::string TChild::Start(const TCommand& command) {
  if (Interruption()) return "not started: the run was interrupted";
  auto program = LookPath(command.Argv.empty() ? "" : command.Argv.front());
  if (!program) return program.error();
  const logging::TLogSettings& settings = logging::Settings();
  logFd_ = settings.Fd;
  verbose_ = settings.Verbose;
  if (!out_.Open() || (logFd_ >= 0 && !command.JoinErrors && !err_.Open())) return "pipe: " + ErrnoText(errno);
  const auto pid = Spawn(command, *program, out_, err_, logFd_, verbose_);
  out_.CloseWrite();
  err_.CloseWrite();
  if (!pid) return pid.error();
  pid_ = *pid;
  NameRunningGroup(pid_);
  if (Interruption()) ::kill(-pid_, SIGTERM);  // interrupted while it started
  return "";
}

bool TChild::Pump(int timeoutMs, const TLineSink& onLine) {
  read_ = false;
  if (out_.read < 0 && err_.read < 0) return false;
  if (Interruption() && !stopAt_) stopAt_ = std::chrono::steady_clock::now() + kStopGrace;
  if (stopAt_ && std::chrono::steady_clock::now() >= *stopAt_) ::kill(-pid_, SIGKILL);
  if (stopAt_) timeoutMs = timeoutMs < 0 ? 200 : std::min(timeoutMs, 200);
  pollfd fds[2] = {{out_.read, POLLIN, 0}, {err_.read, POLLIN, 0}};
  const int ready = ::poll(fds, 2, timeoutMs);
  if (ready < 0 && errno != EINTR) {
    out_.CloseRead();
    err_.CloseRead();
  }
  if (ready <= 0) return out_.read >= 0 || err_.read >= 0;
  char chunk[65536];
  for (int i = 0; i < 2; ++i) {
    Pipe& pipe = i == 0 ? out_ : err_;
    if (pipe.read < 0 || fds[i].revents == 0) continue;
    const ssize_t n = ::read(pipe.read, chunk, sizeof chunk);
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (n <= 0) {
      pipe.CloseRead();
      continue;
    }
    const std::string_view data(chunk, static_cast<size_t>(n));
    read_ = true;
    if (i == 0) {
      buffer_.append(data);
      for (size_t nl; onLine && (nl = buffer_.find('\n', handed_)) != std::string::npos; handed_ = nl + 1)
        onLine(std::string_view(buffer_).substr(handed_, nl - handed_));
    } else if (verbose_) {
      WriteAll(STDERR_FILENO, data);
    }
    if (logFd_ >= 0) WriteAll(logFd_, data);
  }
  return out_.read >= 0 || err_.read >= 0;
}

TOutcome TChild::End(const TLineSink& onLine) {
  while (Pump(-1, onLine)) {
  }
  if (onLine && handed_ < buffer_.size()) onLine(std::string_view(buffer_).substr(handed_));
  handed_ = buffer_.size();
  std::string why = Reap(pid_);
  pid_ = -1;
  return {TrimUnicodeSpace(buffer_), std::move(why)};
}

void TChild::Stop() {
  if (pid_ <= 0) return;
  ::kill(-pid_, SIGTERM);
  out_.CloseRead();  // a writer that goes on gets SIGPIPE
  err_.CloseRead();
  std::ignore = Reap(pid_);
  pid_ = -1;
}

TOutcome Run(const TCommand& command, const TLineSink& onLine, const TTick& onTick) {
  TChild child;
  if (std::string why = child.Start(command); !why.empty()) return {"", std::move(why)};
  if (onTick) {
    while (child.Pump(static_cast<int>(kTickEvery.count()), onLine)) onTick();
  }
  TOutcome outcome = child.End(onLine);
  if (onTick) onTick();
  return outcome;
}

TStartedCommand::TStartedCommand(const TCommand& command) : child_(std::make_unique<TChild>()) {
  if (std::string why = child_->Start(command); !why.empty()) outcome_ = TOutcome{"", std::move(why)};
}

TStartedCommand::~TStartedCommand() {
  if (!outcome_) child_->Stop();
}

bool TStartedCommand::Look(const TLineSink& onLine) {
  if (outcome_) return true;
  // Everything that is there now, without waiting for more.
  while (child_->Pump(0, onLine)) {
    if (!child_->Read()) return false;
  }
  outcome_ = child_->End(onLine);
  return true;
}

TOutcome TStartedCommand::Wait(const TLineSink& onLine) {
  if (!outcome_) outcome_ = child_->End(onLine);
  return *outcome_;
}

}  // namespace platform
