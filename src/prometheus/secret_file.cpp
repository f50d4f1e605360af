#include "src/prometheus/secret_file.h"

#include <cstdio>

#include "src/refusal.h"
#include "utils/catalog.h"
#include "utils/path.h"

namespace prometheus {

using platform::ErrorKind;
using platform::TResult;

namespace {

// A secret file is a few bytes: a password or a token.
constexpr size_t kMaxSecret = 4096;

std::string Octal(mode_t mode) {
  char text[8];
  std::snprintf(text, sizeof text, "%04o", static_cast<unsigned>(mode & 07777));
  return text;
}

}  // namespace

std::optional<std::string> SecretFileFault(const platform::TStat& st) {
  if (st.Type != platform::Kind::File) return T("not a file");
  if (st.Owner != 0) return T("not root's");
  if ((st.Mode & 066) != 0) return T("group or others may read or write it");
  return std::nullopt;
}

TResult<std::string> ReadSecret(platform::TDisk& disk, const std::string& option, const std::string& path) {
  const std::string dir = utils::ParentDir(path);
  TRY_VALUE(const platform::TStat folder, disk.Stat(dir).As(ErrorKind::ReadFile, T("read file"), path));
  if (folder.Type == platform::Kind::Directory && (folder.Owner != 0 || (folder.Mode & 022) != 0))
    return Refused(T("lies in a directory that others can change"), option, path,
                   Tf("%s: mode %s", dir, Octal(folder.Mode)) + ", " + Tf("owner uid %s", std::to_string(folder.Owner)));
  TRY_VALUE(const platform::TStat st, disk.Stat(path).As(ErrorKind::ReadFile, T("read file"), path));
  if (st.Type != platform::Kind::Absent) {
    if (const auto fault = SecretFileFault(st))
      return Refused(*fault, option, path,
                     Tf("mode %s", Octal(st.Mode)) + ", " + Tf("owner uid %s", std::to_string(st.Owner)) + "; " +
                         T("it must be root's and readable by root alone (chmod 0600)"));
  }
  TRY_VALUE(std::string text, disk.Read(path).As(ErrorKind::ReadFile, T("read file"), path));
  if (text.size() > kMaxSecret) return Refused(T("too large for a secret"), option, path);
  if (text.ends_with('\n')) text.pop_back();
  if (text.ends_with('\r')) text.pop_back();
  if (text.empty()) return Refused(T("holds no secret"), option, path);
  if (text.find_first_of(std::string("\n\r\0", 3)) != std::string::npos)
    return Refused(T("holds more than one line"), option, path);
  return text;
}

}  // namespace prometheus
