#include "src/grafana/read_into.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace gfweb {
namespace {

Error ReadFd(int fd, const std::string& path, std::string& buffer) {
  struct stat st {};
  if (fstat(fd, &st) != 0) return SysError("stat", path, errno);
  // The size is a hint: the file may change while it is read, so read until the end; the
  // one spare byte lets the end show without another round. Shrinking keeps the memory.
  buffer.resize(static_cast<size_t>(st.st_size > 0 ? st.st_size : 0) + 1);
  size_t used = 0;
  for (;;) {
    if (used == buffer.size()) buffer.resize(buffer.size() * 2);
    const ssize_t n = read(fd, buffer.data() + used, buffer.size() - used);
    if (n < 0) {
      if (errno == EINTR) continue;
      return SysError("read", path, errno);
    }
    if (n == 0) break;
    used += static_cast<size_t>(n);
  }
  buffer.resize(used);
  return std::nullopt;
}

}  // namespace

Error ReadInto(const std::string& path, std::string& buffer) {
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return SysError("open", path, errno);
  Error err = ReadFd(fd, path, buffer);
  close(fd);
  return err;
}

}  // namespace gfweb
