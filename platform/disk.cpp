#include "platform/disk.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include "utils/path.h"
#include "utils/temp_name.h"

namespace platform {

namespace {

class TStringReader : public TFileReader {
 public:
  explicit TStringReader(std::string data) : data_(std::move(data)) {}
  TResult<size_t> Read(char* buffer, size_t size) override {
    const size_t n = std::min(size, data_.size() - at_);
    std::memcpy(buffer, data_.data() + at_, n);
    at_ += n;
    return n;
  }

 private:
  std::string data_;
  size_t at_ = 0;
};

class TCopiedFile : public TMappedFile {
 public:
  explicit TCopiedFile(std::string data) : data_(std::move(data)) {}
  std::string_view Data() const override { return data_; }

 private:
  std::string data_;
};

}  // namespace

std::unique_ptr<TMappedFile> CopiedFile(std::string data) { return std::make_unique<TCopiedFile>(std::move(data)); }

TResult<std::unique_ptr<TMappedFile>> TDisk::Map(const std::string& path) {
  TRY_VALUE(std::string data, Read(path));
  return CopiedFile(std::move(data));
}

TResult<> TDisk::WriteGathered(const std::string& path, const std::vector<std::string_view>& pieces,
                           const TWriteOptions& options) {
  std::string data;
  size_t size = 0;
  for (std::string_view piece : pieces) size += piece.size();
  data.reserve(size);
  for (std::string_view piece : pieces) data.append(piece);
  return Write(path, data, options);
}

std::unique_ptr<TFileReader> StringReader(std::string data) { return std::make_unique<TStringReader>(std::move(data)); }

TWriteOptions WithoutBackup() {
  TWriteOptions options;
  options.Backup = false;
  return options;
}

TResult<std::optional<std::string>> ReadIfPresent(TDisk& disk, const std::string& path) {
  TRY_VALUE(const TStat st, disk.Stat(path));
  if (st.Type == Kind::Absent) return std::nullopt;
  TRY_VALUE(std::string text, disk.Read(path));
  return text;
}

TResult<> MakeFile(TDisk& disk, const std::string& path, std::string_view content, const TWriteOptions& options) {
  std::string text;
  text.reserve(content.size() + 1);
  text.append(content);
  text.push_back('\n');
  return disk.Write(path, text, options);
}

TResult<> CopyFile(TDisk& disk, const std::string& source, const std::string& destination, const TWriteOptions& options) {
  TRY_VALUE(const TStat st, disk.Stat(source));
  if (st.Type == Kind::Absent) return Fail(SysError(ErrorKind::CopyFile, "stat", source, ENOENT));
  TRY_VALUE(const std::string data, disk.Read(source));
  TRY(disk.MakeDirs(utils::ParentDir(destination), 0700));
  return disk.Write(destination, data, options);
}


}  // namespace platform

namespace platform {

TBesideName BesideName(const std::string& name) {
  return {"." + name.substr(0, 200) + ".", utils::kTmpRandomHex, ".tmp"};
}

}  // namespace platform
