#include "platform/disk.h"

#include <cerrno>
#include "utils/path.h"

namespace platform {

Error MakeFile(TDisk& disk, const std::string& path, std::string_view content) {
  std::string text;
  text.reserve(content.size() + 1);
  text.append(content);
  text.push_back('\n');
  return disk.Write(path, text);
}

Error CopyFile(TDisk& disk, const std::string& source, const std::string& destination) {
  auto [st, statErr] = disk.Stat(source);
  if (statErr) return statErr;
  if (st.Type == Kind::Absent) return utils::SysError("stat", source, ENOENT);
  std::string data;
  if (Error err = disk.Read(source, data)) return err;
  if (Error err = disk.MakeDirs(utils::ParentDir(destination), 0700)) return err;
  return disk.Write(destination, data);
}


}  // namespace platform
