#pragma once
// The disk as the sections see it. Every read and every change of a file or directory goes
// through one TDisk, chosen once at start: the real disk, the check disk of -diff that keeps
// changes in memory, or the memory disk of the tests.
#include <sys/types.h>

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "utils/error.h"
#include "utils/path.h"

namespace platform {

using utils::Error;

enum class Kind { Absent, File, Directory, Other };

struct TStat {
  Kind Type = Kind::Absent;
  uint64_t Size = 0;
  mode_t Mode = 0;  // permission bits
  uid_t Owner = 0;
  gid_t Group = 0;
};

// An open file, read from its start in pieces.
class TFileReader {
 public:
  virtual ~TFileReader() = default;
  // Up to size bytes into buffer; 0 at the end.
  virtual std::pair<size_t, Error> Read(char* buffer, size_t size) = 0;
};

// A whole file's bytes, valid while the object lives.
class TMappedFile {
 public:
  virtual ~TMappedFile() = default;
  virtual std::string_view Data() const = 0;
};

// A file's content read into memory, where it is not mapped.
std::unique_ptr<TMappedFile> CopiedFile(std::string data);

struct TWriteOptions {
  mode_t NewMode = 0666;  // for a file that does not exist yet, less the umask
  std::string Edits;      // what changed, in words, for the -diff report of a file shown without a diff
  bool Backup = true;     // keep the old content below kBackupRoot before it is replaced (or removed)
  // Set: the -diff report shows this line for the change, once, in place of the file's content
  // (a cached download, a kept original: copies, not configuration).
  std::string Note = {};
};

// For files kept by a scheme of their own (Grafana's web files): no backup.
TWriteOptions WithoutBackup();

// Where a run keeps what it replaces or removes: the absolute path below it, a "." and the UTC
// time (20240131T235959Z), and ".1", ".2" for more in the same second. Root-only (0700); the
// newest kBackupsKept of each path stay. What lies below it is never kept again.
inline constexpr char kBackupRoot[] = "/var/backups/tavi-monitoring";

// Whether a clean absolute path is the backup root or below it.
inline bool IsBackup(const std::string& clean, const std::string& root = kBackupRoot) {
  return !root.empty() && (clean == root || utils::IsBelow(clean, root));
}
inline constexpr size_t kBackupsKept = 5;

class TDisk {
 public:
  virtual ~TDisk() = default;

  // What is at path, links followed where the disk trusts them; a link it does not follow is
  // Kind::Other. Nothing there is Kind::Absent, not an error; the error is set only when the
  // answer is unknown (no permission, an I/O error, a link on the way that is not followed).
  virtual std::pair<TStat, Error> Stat(const std::string& path) = 0;
  virtual std::pair<std::unique_ptr<TFileReader>, Error> Open(const std::string& path) = 0;
  // The whole file into out, whose memory is reused: a run over many large files allocates
  // about once, for the largest.
  virtual Error Read(const std::string& path, std::string& out) = 0;
  // The whole file, mapped where the disk can rather than copied: tens of megabytes cost no copy
  // and no buffer of the program's own. The real disk maps only files that no one but root can
  // change (a file cut short under a mapping kills the reader) and reads the others; the memory
  // disks copy.
  virtual std::pair<std::unique_ptr<TMappedFile>, Error> Map(const std::string& path);
  // Names in dir, without "." and "..", in byte order.
  virtual std::pair<std::vector<std::string>, Error> List(const std::string& dir) = 0;

  // dir and every missing directory above it, with mode less the umask (mkdir -p).
  virtual Error MakeDirs(const std::string& dir, mode_t mode) = 0;
  // data as the whole file, never half written: readers see the old or the new content.
  // Nothing happens when the file holds data already. An existing file keeps owner and mode;
  // a link at the last component is followed where the disk trusts it. The old content is kept
  // first (options.Backup), once per run and path, unless the run itself made the file.
  virtual Error Write(const std::string& path, std::string_view data, const TWriteOptions& options = {}) = 0;
  // As Write, the content being pieces one after the other (of a mapped file, say): the real
  // disk gathers them straight into the new file; the memory disks join them first.
  virtual Error WriteGathered(const std::string& path, const std::vector<std::string_view>& pieces,
                              const TWriteOptions& options = {});
  // path with everything below it; links are removed, not followed. Nothing there is no error.
  // A file, or a directory that is not empty, is kept first, as for Write (options.Backup);
  // temporaries are not.
  virtual Error RemoveAll(const std::string& path, const TWriteOptions& options = {}) = 0;

  // Temporaries of the run: made exclusively (an existing name is never reused), named
  // prefix + "." + a random part, and removed by RemoveTemporaries, at the end of every run.
  // A file is made empty with mode 0600, a directory with mode 0755.
  virtual std::pair<std::string, Error> MakeTempFile(const std::string& prefix) = 0;
  virtual std::pair<std::string, Error> MakeTempDir(const std::string& prefix) = 0;
  // Removes every temporary still there, the last made first; failures are ignored.
  virtual void RemoveTemporaries() = 0;

  // A new temporary file beside target, in target's directory, holding data, with target's
  // mode and owner (a new file's mode where target does not exist). It is really written also
  // under -diff, so that a program can check it where target's relative references resolve.
  // It goes at the end of the run unless Replace put it in target's place.
  virtual std::pair<std::string, Error> WriteBeside(const std::string& target, std::string_view data) = 0;
  // Puts a file made by WriteBeside in target's place, in one rename.
  virtual Error Replace(const std::string& beside, const std::string& target) = 0;

  // How many changes this disk has made (files written, directories made, paths removed; the
  // run's temporaries and what is kept below kBackupRoot aside): a section compares it before
  // and after to know whether it changed anything.
  virtual uint64_t ChangeCount() const = 0;
};

// A reader over data held in memory (the fakes' and the check disk's files).
std::unique_ptr<TFileReader> StringReader(std::string data);

// The file maker: content followed by one newline, as the whole file.
Error MakeFile(TDisk& disk, const std::string& path, std::string_view content, const TWriteOptions& options = {});

// Copies source over destination, making missing parents of the destination with mode 0700.
// The destination keeps its own mode when it exists.
Error CopyFile(TDisk& disk, const std::string& source, const std::string& destination,
               const TWriteOptions& options = {});

}  // namespace platform
