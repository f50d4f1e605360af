#include "utils/files.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <ifaddrs.h>
#include <netinet/in.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <climits>
#include <cstring>
#include <functional>
#include <string_view>

namespace {

// The system's text for err, untranslated whatever the locale.
std::string ErrnoText(int err) {
  const char* text = strerrordesc_np(err);
  return text != nullptr ? text : "error " + std::to_string(err);
}

}  // namespace

std::string SysError(std::string_view op, const std::string& path, int err) {
  return std::string(op) + " " + path + ": " + ErrnoText(err);
}

namespace {

std::string DirName(const std::string& path) {
  const auto slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

std::string BaseName(const std::string& path) {
  const auto slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Follows symbolic links at the last component, also when the final target does not exist yet.
std::pair<std::string, Error> ResolveLinks(const std::string& path) {
  std::string current = path;
  for (int hops = 0; hops < 40; ++hops) {
    struct stat st {};
    if (lstat(current.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return {current, std::nullopt};
    std::string target(PATH_MAX, '\0');
    const ssize_t n = readlink(current.c_str(), target.data(), target.size());
    if (n < 0) return {"", SysError("readlink", current, errno)};
    target.resize(static_cast<size_t>(n));
    current = target.starts_with('/') ? target : DirName(current) + "/" + target;
  }
  return {"", SysError("open", path, ELOOP)};
}

Error WriteAll(int fd, std::string_view data, const std::string& path) {
  while (!data.empty()) {
    const ssize_t n = write(fd, data.data(), data.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return SysError("write", path, errno);
    }
    data.remove_prefix(static_cast<size_t>(n));
  }
  return std::nullopt;
}

// Copies everything readable from in to out; a read error names source, a write error target.
Error CopyFd(int in, int out, const std::string& source, const std::string& target) {
  std::array<char, 65536> buf;
  for (;;) {
    const ssize_t n = read(in, buf.data(), buf.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return SysError("read", source, errno);
    }
    if (n == 0) return std::nullopt;
    if (auto err = WriteAll(out, std::string_view(buf.data(), static_cast<size_t>(n)), target)) return err;
  }
}

class Fd {
 public:
  explicit Fd(int fd) : fd_(fd) {}
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  ~Fd() {
    if (fd_ >= 0) close(fd_);
  }
  int get() const { return fd_; }

 private:
  int fd_;
};

// Writes the new content into out; old is the current target opened for reading, or -1.
using Writer = std::function<Error(int out, int old)>;

// Devices, pipes and sockets cannot be replaced by a rename; they are written in place.
Error WriteInPlace(const std::string& path, int flags, const Writer& writer) {
  Fd fd(open(path.c_str(), flags | O_CLOEXEC));
  if (fd.get() < 0) return SysError("open", path, errno);
  return writer(fd.get(), -1);
}

// Writes the new content of path into a fresh file beside it and renames that over path,
// so that path holds either its old or its complete new content, never a part.
// newMode applies to a file that did not exist (less the umask); an existing file keeps
// its owner and permission bits. inPlaceFlags open a target that is no regular file;
// withOld hands the writer the current content of an existing target.
Error ReplaceFile(const std::string& path, mode_t newMode, int inPlaceFlags, bool withOld, const Writer& writer) {
  auto [target, resolveErr] = ResolveLinks(path);
  if (resolveErr) return resolveErr;

  struct stat before {};
  bool exists = false;
  if (stat(target.c_str(), &before) == 0) {
    exists = true;
    if (S_ISDIR(before.st_mode)) return SysError("open", path, EISDIR);
    if (!S_ISREG(before.st_mode)) return WriteInPlace(target, inPlaceFlags, writer);
  } else if (errno != ENOENT) {
    return SysError("open", path, errno);
  }

  const std::string dir = DirName(target);
  // Hidden and with a suffix no consumer globs for, so a leftover after a crash stays inert.
  std::string base = BaseName(target).substr(0, 200);
  std::string tmp;
  int raw = -1;
  for (int attempt = 0; attempt < 16; ++attempt) {
    tmp = MkTmpName(dir + "/." + base) + ".tmp";
    raw = open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, exists ? 0600 : newMode);
    if (raw >= 0 || errno != EEXIST) break;
  }
  if (raw < 0) return SysError("open", path, errno);
  Fd fd(raw);

  auto fail = [&](Error err) {
    unlink(tmp.c_str());
    return err;
  };
  const bool readOld = exists && withOld;
  Fd current(readOld ? open(target.c_str(), O_RDONLY | O_CLOEXEC) : -1);
  if (readOld && current.get() < 0) return fail(SysError("open", path, errno));
  if (auto err = writer(fd.get(), current.get())) return fail(err);
  if (exists) {
    // Owner first: changing the owner may clear set-id bits that fchmod then restores.
    struct stat now {};
    if (fstat(fd.get(), &now) != 0) return fail(SysError("stat", path, errno));
    const bool sameOwner = now.st_uid == before.st_uid && now.st_gid == before.st_gid;
    if (!sameOwner && fchown(fd.get(), before.st_uid, before.st_gid) != 0) return fail(SysError("chown", path, errno));
    if (fchmod(fd.get(), before.st_mode & 07777) != 0) return fail(SysError("chmod", path, errno));
  }
  if (fsync(fd.get()) != 0) return fail(SysError("sync", path, errno));
  if (rename(tmp.c_str(), target.c_str()) != 0) return fail(SysError("rename", path, errno));
  // Make the rename itself durable; the new content is in place either way.
  Fd dirFd(open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (dirFd.get() >= 0) fsync(dirFd.get());
  return std::nullopt;
}

}  // namespace

// Makes path and every missing directory above it with mode (less the umask).
Error MakeDirAll(const std::string& path, mode_t mode) {
  struct stat st {};
  if (stat(path.c_str(), &st) == 0) {
    if (S_ISDIR(st.st_mode)) return std::nullopt;
    return SysError("mkdir", path, ENOTDIR);
  }
  std::string trimmed = path;
  while (trimmed.size() > 1 && trimmed.back() == '/') trimmed.pop_back();
  const auto slash = trimmed.find_last_of('/');
  if (slash != std::string::npos && slash > 0) {
    if (auto err = MakeDirAll(trimmed.substr(0, slash), mode)) return err;
  }
  if (mkdir(trimmed.c_str(), mode) != 0) {
    const int saved = errno;
    // Someone else may have made it meanwhile; only a directory is fine.
    if (stat(trimmed.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return std::nullopt;
    return SysError("mkdir", trimmed, saved);
  }
  return std::nullopt;
}

Error MakeFile(const std::string& path, const std::string& content) {
  return ReplaceFile(path, 0666, O_WRONLY | O_TRUNC, false, [&](int out, int) -> Error {
    if (auto err = WriteAll(out, content, path)) return err;
    return WriteAll(out, "\n", path);
  });
}

Error AppendFile(const std::string& path, const std::string& content) {
  return ReplaceFile(path, 0644, O_WRONLY | O_APPEND, true, [&](int out, int old) -> Error {
    if (old >= 0) {
      if (auto err = CopyFd(old, out, path, path)) return err;
    }
    if (auto err = WriteAll(out, content, path)) return err;
    return WriteAll(out, "\n", path);
  });
}

Error CopyFile(const std::string& source, const std::string& destination) {
  struct stat st {};
  if (stat(source.c_str(), &st) != 0) return SysError("stat", source, errno);
  Fd in(open(source.c_str(), O_RDONLY | O_CLOEXEC));
  if (in.get() < 0) return SysError("open", source, errno);
  if (auto err = MakeDirAll(DirName(destination), 0700)) return err;
  return ReplaceFile(destination, 0666, O_WRONLY | O_TRUNC, false,
                     [&](int out, int) { return CopyFd(in.get(), out, source, destination); });
}

Error ReadFile(const std::string& path, std::string& out) {
  Fd fd(open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (fd.get() < 0) return SysError("open", path, errno);
  std::string data;
  std::array<char, 65536> buf;
  for (;;) {
    const ssize_t n = read(fd.get(), buf.data(), buf.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return SysError("read", path, errno);
    }
    if (n == 0) break;
    data.append(buf.data(), static_cast<size_t>(n));
  }
  out = std::move(data);
  return std::nullopt;
}

std::string MkTmpName(const std::string& prefix) {
  unsigned char bytes[6] = {};
  size_t got = 0;
  while (got < sizeof bytes) {
    const ssize_t n = getrandom(bytes + got, sizeof bytes - got, 0);
    if (n < 0) {
      if (errno == EINTR) continue;
      break;  // not reported; the name is still made
    }
    got += static_cast<size_t>(n);
  }
  static constexpr char kHex[] = "0123456789abcdef";
  std::string name = prefix + ".";
  for (unsigned char b : bytes) {
    name += kHex[b >> 4];
    name += kHex[b & 0x0F];
  }
  return name;
}

std::pair<std::string, Error> ResolveHostIp() {
  struct ifaddrs* list = nullptr;
  if (getifaddrs(&list) != 0) return {"", "getifaddrs: " + ErrnoText(errno)};
  std::string found;
  for (auto* ifa = list; ifa != nullptr && found.empty(); ifa = ifa->ifa_next) {
    if (ifa->ifa_addr == nullptr || ifa->ifa_netmask == nullptr) continue;
    in_addr v4{};
    if (ifa->ifa_addr->sa_family == AF_INET) {
      v4 = reinterpret_cast<const sockaddr_in*>(ifa->ifa_addr)->sin_addr;
    } else if (ifa->ifa_addr->sa_family == AF_INET6) {
      const auto& v6 = reinterpret_cast<const sockaddr_in6*>(ifa->ifa_addr)->sin6_addr;
      if (!IN6_IS_ADDR_V4MAPPED(&v6)) continue;
      std::memcpy(&v4, &v6.s6_addr[12], sizeof v4);
    } else {
      continue;
    }
    if ((ntohl(v4.s_addr) >> 24) == 127) continue;
    char text[INET_ADDRSTRLEN] = {};
    if (inet_ntop(AF_INET, &v4, text, sizeof text) != nullptr) found = text;
  }
  freeifaddrs(list);
  if (found.empty()) return {"", "not found interfaces"};
  return {found, std::nullopt};
}
