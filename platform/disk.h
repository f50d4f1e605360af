#pragma once
// The disk as mechanism: read, write atomically, walk a path safely, list, copy, remove, map.
// The real disk, the preview disk of -diff that keeps changes in memory, and the tests' memory
// disk implement it; the rules of a run's changes (what is written, kept, counted and put back)
// live once, in the change set that wraps one of them (platform/change_set.h).
#include <sys/types.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/error.h"

namespace platform {

enum class Kind { Absent, File, Directory, Other };

struct TStat {
  Kind Type = Kind::Absent;
  uint64_t Size = 0;
  mode_t Mode = 0;  // permission bits
  uid_t Owner = 0;
  gid_t Group = 0;
  int64_t Mtime = 0;  // when the content last changed, in whole seconds since the epoch
};

// An open file, read from its start in pieces.
class TFileReader {
 public:
  virtual ~TFileReader() = default;
  // Up to size bytes into buffer; 0 at the end.
  virtual TResult<size_t> Read(char* buffer, size_t size) = 0;
};

// A whole file's bytes, valid while the object lives.
class TMappedFile {
 public:
  virtual ~TMappedFile() = default;
  virtual std::string_view Data() const = 0;
};

// A file's content read into memory, where it is not mapped.
std::unique_ptr<TMappedFile> CopiedFile(std::string data);

// A file's permission bits and owner.
struct TFileAccess {
  mode_t Mode = 0644;
  uid_t Owner = 0;
  gid_t Group = 0;
};

struct TWriteOptions {
  mode_t NewMode = 0666;  // for a file that does not exist yet, less the umask
  bool Backup = true;     // keep the old content before it is replaced (or removed)
  // The file's mode and owner, whatever it had before or the umask says: a file put back as it
  // was, or one its service must be able to read.
  std::optional<TFileAccess> Access = std::nullopt;
};

// For files kept by a scheme of their own (Grafana's web files): no backup.
TWriteOptions WithoutBackup();

// What a tree copy found at its source.
enum class Copied { Yes, Nothing, TooLarge, TooDeep };

class TDisk {
 public:
  virtual ~TDisk() = default;

  // What is at path, links followed where the disk trusts them; a link it does not follow is
  // Kind::Other. Nothing there is Kind::Absent, not a failure; it fails only when the answer is
  // unknown (no permission, an I/O error, a link on the way that is not followed).
  virtual TResult<TStat> Stat(const std::string& path) = 0;
  virtual TResult<std::unique_ptr<TFileReader>> Open(const std::string& path) = 0;
  // The whole file.
  virtual TResult<std::string> Read(const std::string& path) = 0;
  // The whole file, mapped where the disk can rather than copied: tens of megabytes cost no copy
  // and no buffer of the program's own. The real disk maps only files that no one but root can
  // change (a file cut short under a mapping kills the reader) and reads the others; the memory
  // disks copy.
  virtual TResult<std::unique_ptr<TMappedFile>> Map(const std::string& path);
  // Names in dir, without "." and "..", in byte order.
  virtual TResult<std::vector<std::string>> List(const std::string& dir) = 0;

  // dir and every missing directory above it, with mode less the umask (mkdir -p).
  virtual TResult<> MakeDirs(const std::string& dir, mode_t mode) = 0;
  // data as the whole file, never half written: readers see the old or the new content.
  // An existing file keeps owner and mode; a link at the last component is followed where the
  // disk trusts it. Of options only NewMode concerns the disk.
  virtual TResult<> Write(const std::string& path, std::string_view data, const TWriteOptions& options = {}) = 0;
  // As Write, the content being pieces one after the other (of a mapped file, say): the real
  // disk gathers them straight into the new file; the memory disks join them first.
  virtual TResult<> WriteGathered(const std::string& path, const std::vector<std::string_view>& pieces,
                                  const TWriteOptions& options = {});
  // path with everything below it; links are removed, not followed. Nothing there is no failure.
  virtual TResult<> RemoveAll(const std::string& path, const TWriteOptions& options = {}) = 0;

  // Temporaries: made exclusively (an existing name is never reused), named prefix + "." + a
  // random part. A file is made empty with mode 0600, a directory with mode 0755.
  virtual TResult<std::string> MakeTempFile(const std::string& prefix) = 0;
  virtual TResult<std::string> MakeTempDir(const std::string& prefix) = 0;

  // A new temporary file beside target, in target's directory, holding data, with target's
  // mode and owner (a new file's mode where target does not exist), or options.Access. It is
  // really written also under -diff, so that a program can check it where target's relative
  // references resolve. Where staging names a directory, the file is made there instead: a
  // directory of target's file system (a subdirectory of target's own), so that what watches
  // target's directory sees only the rename; its hidden name then ends in target's name, for a
  // tool that takes a file only by its extension (file discovery's .yml).
  virtual TResult<std::string> WriteBeside(const std::string& target, std::string_view data,
                                           const TWriteOptions& options = {}, const std::string& staging = "") = 0;
  // Puts a file made by WriteBeside in target's place, in one rename. The real disk names the
  // file as BesideName says.
  virtual TResult<> Replace(const std::string& beside, const std::string& target) = 0;

  // A copy of what is at from, made at to, which must not exist (EEXIST): a file, or a directory
  // with everything below it, links as links, with owner, mode and times, holes kept as holes.
  // follow: a link at from is followed where the disk trusts it. Nothing is made for what holds
  // no data (a link, an empty directory, a device), nor for a file larger than limit bytes or a
  // tree deeper than kMaxDepth levels: the answer says which.
  virtual TResult<Copied> Copy(const std::string& from, const std::string& to, bool follow, uint64_t limit) = 0;
  // dir, made root's alone (owner root, mode 0700) whether or not it existed; missing parents
  // are made with mode 0755.
  virtual TResult<> MakePrivateDir(const std::string& dir) = 0;
};

// How the real disk names a file WriteBeside makes for a target named name: Head, then
// RandomHex random lower-case hex digits, then Tail (".prometheus.yml.0123456789ab.tmp").
struct TBesideName {
  std::string Head;
  size_t RandomHex = 0;
  std::string Tail;
};
TBesideName BesideName(const std::string& name);

// How deep a tree the disks copy: a copy holds two descriptors per level, and a tree of
// thousands of levels planted by another user would exhaust them.
inline constexpr int kMaxDepth = 128;

// A reader over data held in memory (the fakes' and the preview disk's files).
std::unique_ptr<TFileReader> StringReader(std::string data);

// The whole file at path, or nothing when nothing is there; it fails when that is unknown (the
// look fails) or when what is there cannot be read.
TResult<std::optional<std::string>> ReadIfPresent(TDisk& disk, const std::string& path);

// The file maker: content followed by one newline, as the whole file.
TResult<> MakeFile(TDisk& disk, const std::string& path, std::string_view content, const TWriteOptions& options = {});

// Copies source over destination, making missing parents of the destination with mode 0700.
// The destination keeps its own mode when it exists.
TResult<> CopyFile(TDisk& disk, const std::string& source, const std::string& destination,
                   const TWriteOptions& options = {});

}  // namespace platform
