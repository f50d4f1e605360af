#include "platform/disk.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include "utils/path.h"

namespace platform {

namespace {

class TStringReader : public TFileReader {
 public:
  explicit TStringReader(std::string data) : data_(std::move(data)) {}
  std::pair<size_t, Error> Read(char* buffer, size_t size) override {
    const size_t n = std::min(size, data_.size() - at_);
    std::memcpy(buffer, data_.data() + at_, n);
    at_ += n;
    return {n, std::nullopt};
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

std::pair<std::unique_ptr<TMappedFile>, Error> TDisk::Map(const std::string& path) {
  std::string data;
  if (Error err = Read(path, data)) return {nullptr, err};
  return {CopiedFile(std::move(data)), std::nullopt};
}

Error TDisk::WriteGathered(const std::string& path, const std::vector<std::string_view>& pieces,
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

Error MakeFile(TDisk& disk, const std::string& path, std::string_view content, const TWriteOptions& options) {
  std::string text;
  text.reserve(content.size() + 1);
  text.append(content);
  text.push_back('\n');
  return disk.Write(path, text, options);
}

Error CopyFile(TDisk& disk, const std::string& source, const std::string& destination, const TWriteOptions& options) {
  auto [st, statErr] = disk.Stat(source);
  if (statErr) return statErr;
  if (st.Type == Kind::Absent) return utils::SysError("stat", source, ENOENT);
  std::string data;
  if (Error err = disk.Read(source, data)) return err;
  if (Error err = disk.MakeDirs(utils::ParentDir(destination), 0700)) return err;
  return disk.Write(destination, data, options);
}


}  // namespace platform
