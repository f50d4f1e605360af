#include "platform/safe_walk.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/magic.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <cerrno>
#include <climits>

#include "utils/error.h"
#include "utils/path.h"

namespace platform {

using utils::SysError;

namespace {

constexpr int kMaxLinks = 40;  // as the kernel allows

}  // namespace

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

// The error for a failed operation op on path.
std::string Failed(std::string_view op, const std::string& path, const TFault& fault) {
  if (fault.Link.empty()) return SysError(op, path, fault.Errno);
  return std::string(op) + " " + path + ": " + fault.Link +
         " is a link in a directory that others can write to; it is not followed";
}

std::optional<TFault> TWalk::Start(std::vector<TDir>& stack) {
  Fd root(open("/", O_PATH | O_DIRECTORY | O_CLOEXEC));
  struct stat st {};
  if (root.get() < 0 || fstat(root.get(), &st) != 0) return TFault{errno, "/", ""};
  stack.clear();
  stack.push_back({std::move(root), Trusted(st), "/"});
  return std::nullopt;
}

// Enters each directory of comps in turn, from stack.back().
std::optional<TFault> TWalk::Enter(std::vector<TDir>& stack, const std::vector<std::string>& comps) {
  for (const std::string& c : comps) {
    if (auto fault = EnterOne(stack, c)) return fault;
  }
  return std::nullopt;
}

// Looks name up in stack.back(); a link there is followed when the directory is trusted and
// follow is set, until something else is found. Afterwards stack.back() and name are where
// the walk ended; st holds what is there (lstat), or exists is false.
std::optional<TFault> TWalk::Settle(std::vector<TDir>& stack, std::string& name, bool follow, struct stat& st,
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

// The components of the link dir/name; for an absolute target the walk goes back to "/".
std::optional<TFault> TWalk::ReadLink(std::vector<TDir>& stack, const std::string& name, std::vector<std::string>& target) {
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

std::optional<TFault> TWalk::EnterOne(std::vector<TDir>& stack, const std::string& c) {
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

}  // namespace platform
