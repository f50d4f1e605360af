#include "platform/safe_walk.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/magic.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <cerrno>
#include <climits>

#include "utils/errno_text.h"
#include "utils/path.h"

namespace platform {

namespace {

constexpr int kMaxLinks = 40;  // as the kernel allows

}  // namespace

TResult<std::vector<std::string>> NamesAt(int dir, const std::string& name) {
  const int fd = openat(dir, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return Fail(Fault(errno, name));
  DIR* d = fdopendir(fd);
  if (d == nullptr) {
    const int err = errno;
    close(fd);
    return Fail(Fault(err, name));
  }
  std::vector<std::string> names;
  errno = 0;
  while (const dirent* entry = readdir(d)) {
    const std::string_view n = entry->d_name;
    if (n != "." && n != "..") names.emplace_back(n);
  }
  const int err = errno;
  closedir(d);
  if (err != 0) return Fail(Fault(err, name));
  return names;
}

bool Trusted(const struct stat& st) {
  return (st.st_uid == 0 || st.st_uid == geteuid()) && (st.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

std::string Join(const std::string& dir, const std::string& name) { return dir == "/" ? "/" + name : dir + "/" + name; }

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

TError Fault(int err, const std::string& where) {
  return TError{ErrorKind::ReadFile, "", where, utils::ErrnoText(err), {}, err, true};
}

TError LinkRefusal(const std::string& link) {
  return TError{ErrorKind::ReadFile, "", link, "is a link in a directory that others can write to; it is not followed"};
}

TError Failed(ErrorKind kind, std::string_view op, const std::string& path, const TError& fault) {
  if (!IsLinkRefusal(fault)) return SysError(kind, op, path, fault.Errno);
  return TError{kind, std::string(op), path, fault.Subject + " " + fault.Why, {}, 0, true};
}

TResult<> TWalk::Start() {
  Fd root(open("/", O_PATH | O_DIRECTORY | O_CLOEXEC));
  struct stat st {};
  if (root.get() < 0 || fstat(root.get(), &st) != 0) return Fail(Fault(errno, "/"));
  stack_.clear();
  stack_.push_back({std::move(root), Trusted(st), "/"});
  return {};
}

TResult<> TWalk::Enter(const std::vector<std::string>& comps) {
  for (const std::string& c : comps) TRY(EnterOne(c));
  return {};
}

TResult<TFound> TWalk::Settle(std::string name, bool follow) {
  TFound found;
  for (;;) {
    if (name == "..") {
      TRY(EnterOne(name));
      name = ".";
    }
    const TDir& dir = stack_.back();
    found.Name = name;
    if (fstatat(dir.Handle.get(), name.c_str(), &found.St, AT_SYMLINK_NOFOLLOW) != 0) {
      if (errno != ENOENT) return Fail(Fault(errno, Join(dir.Path, name)));
      return found;
    }
    found.Exists = true;
    if (!S_ISLNK(found.St.st_mode) || !follow || !dir.Trusted) return found;
    // A link of /proc (/dev/stdin leads to /proc/self/fd/0) names an open file, a pipe, that no
    // path reaches: only the system can follow it.
    struct statfs fs {};
    if (fstatfs(dir.Handle.get(), &fs) == 0 && fs.f_type == PROC_SUPER_MAGIC) {
      if (fstatat(dir.Handle.get(), name.c_str(), &found.St, 0) != 0) {
        if (errno != ENOENT) return Fail(Fault(errno, Join(dir.Path, name)));
        found.Exists = false;
        return found;
      }
      found.Magic = true;
      return found;
    }
    TRY_VALUE(std::vector<std::string> target, ReadLink(name));
    found.Exists = false;
    if (target.empty()) {
      name = ".";
      continue;
    }
    name = target.back();
    target.pop_back();
    TRY(Enter(target));
  }
}

TResult<std::vector<std::string>> TWalk::ReadLink(const std::string& name) {
  const std::string where = Join(stack_.back().Path, name);
  if (++hops_ > kMaxLinks) return Fail(Fault(ELOOP, where));
  std::string text(PATH_MAX, '\0');
  const ssize_t n = readlinkat(stack_.back().Handle.get(), name.c_str(), text.data(), text.size());
  if (n < 0) return Fail(Fault(errno, where));
  text.resize(static_cast<size_t>(n));
  if (text.starts_with('/')) stack_.resize(1);
  std::vector<std::string> target;
  size_t start = 0;
  while (start <= text.size()) {
    size_t end = text.find('/', start);
    if (end == std::string::npos) end = text.size();
    std::string part = text.substr(start, end - start);
    if (!part.empty() && part != ".") target.push_back(std::move(part));
    start = end + 1;
  }
  return target;
}

TResult<> TWalk::EnterOne(const std::string& c) {
  if (c == "..") {
    if (stack_.size() > 1) stack_.pop_back();
    return {};
  }
  const TDir& dir = stack_.back();
  const std::string where = Join(dir.Path, c);
  struct stat st {};
  if (fstatat(dir.Handle.get(), c.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
    if (errno != ENOENT || !make_) return Fail(Fault(errno, where));
    if (mkdirat(dir.Handle.get(), c.c_str(), *make_) != 0 && errno != EEXIST) return Fail(Fault(errno, where));
    if (fstatat(dir.Handle.get(), c.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return Fail(Fault(errno, where));
  }
  if (S_ISLNK(st.st_mode)) {
    if (!dir.Trusted) return Fail(LinkRefusal(where));
    TRY_VALUE(const std::vector<std::string> target, ReadLink(c));
    // A link is entered as it stands: what it names is never made, as mkdir -p makes nothing
    // through a dangling link.
    const std::optional<mode_t> make = std::exchange(make_, std::nullopt);
    TResult<> entered = Enter(target);
    make_ = make;
    if (!entered && entered.error().Errno == ENOENT && make_) return Fail(Fault(EEXIST, where));
    return entered;
  }
  if (!S_ISDIR(st.st_mode)) return Fail(Fault(ENOTDIR, where));
  Fd next(openat(dir.Handle.get(), c.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (next.get() < 0) {
    // Swapped for a link since the look: only someone else can have done that.
    if (errno == ELOOP || errno == ENOTDIR) return Fail(LinkRefusal(where));
    return Fail(Fault(errno, where));
  }
  if (fstat(next.get(), &st) != 0) return Fail(Fault(errno, where));
  stack_.push_back({std::move(next), Trusted(st), where});
  return {};
}


TResult<TPlace> Locate(const std::string& path, bool follow) {
  if (path.empty()) return Fail(Fault(ENOENT, path));  // as the system calls take it
  TWalk walk;
  TRY(walk.Start());
  std::vector<std::string> comps = Components(path);
  std::string name = comps.empty() ? "." : comps.back();
  if (!comps.empty()) comps.pop_back();
  TRY(walk.Enter(comps));
  TRY_VALUE(TFound found, walk.Settle(std::move(name), follow));
  return TPlace{walk.TakeStack(), std::move(found.Name), found.St, found.Exists, found.Magic};
}

// Opens what a walk found for reading: no link is followed, and nothing of someone else's (a pipe)
// can keep the run waiting.
int OpenFound(const TPlace& place) {
  return openat(place.Dir(), place.Name.c_str(),
                O_RDONLY | O_CLOEXEC | (place.Magic ? 0 : O_NOFOLLOW) | (place.Trusted() ? 0 : O_NONBLOCK));
}

}  // namespace platform
