#include "src/grafana/web_originals.h"

#include <algorithm>
#include <cerrno>
#include <map>

#include "logging/logger.h"
#include "utils/catalog.h"
#include "utils/checksum.h"
#include "utils/path.h"

namespace grafana {

using platform::ErrorKind;
using platform::TResult;

namespace {

constexpr std::string_view kSum = ".sha256";

bool SameAs(std::string_view text, const std::vector<std::string_view>& pieces) {
  for (std::string_view piece : pieces) {
    if (text.substr(0, piece.size()) != piece) return false;
    text.remove_prefix(piece.size());
  }
  return text.empty();
}

// The checksum a record holds ("HEX  PATH"), or "" when it holds none.
std::string Recorded(const std::string& record) {
  const std::string hex = record.substr(0, record.find(' '));
  const bool valid = hex.size() == 64 && std::all_of(hex.begin(), hex.end(), [](char c) {
                       return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
                     });
  return valid ? hex : "";
}

// The checksum recorded at sum, "" when there is none; an unreadable record is a failure.
TResult<std::string> ReadRecord(platform::TDisk& disk, const std::string& sum) {
  TRY_VALUE(const std::optional<std::string> record, platform::ReadIfPresent(disk, sum));
  return record ? Recorded(*record) : "";
}

// Paths of the files below top + rel, relative to top ("/public/build/app.js").
TResult<std::vector<std::string>> Walk(platform::TDisk& disk, const std::string& top, const std::string& rel) {
  std::vector<std::string> files;
  TRY_VALUE(const std::vector<std::string> names, disk.List(top + rel));
  for (const std::string& name : names) {
    const std::string child = rel + "/" + name;
    TRY_VALUE(const platform::TStat st, disk.Stat(top + child));
    if (st.Type == platform::Kind::Directory) {
      TRY_VALUE(const std::vector<std::string> below, Walk(disk, top, child));
      files.insert(files.end(), below.begin(), below.end());
    } else if (st.Type == platform::Kind::File) {
      files.push_back(child);
    }
  }
  return files;
}

// Where the original of the web file at path below home is kept, and its checksum record.
struct TOriginal {
  std::string File;
  std::string Sum;
};
TResult<TOriginal> OriginalOf(const std::string& home, const std::string& path) {
  const std::string clean = utils::CleanPath(path);
  const std::string top = utils::CleanPath(home);
  if (!utils::IsBelow(clean, top)) {
    return platform::Fail(platform::SysError(ErrorKind::WriteFile, "keep the original of", path, EINVAL));
  }
  const std::string original = WebOriginalsDir() + clean.substr(top == "/" ? 0 : top.size());
  return TOriginal{original, original + std::string(kSum)};
}

}  // namespace

bool HoldsAlready(std::string_view current, const std::vector<std::string_view>& pieces) {
  return SameAs(current, pieces);
}

TResult<std::unique_ptr<platform::TMappedFile>> ShippedWebFile(platform::TDisk& disk, const std::string& home,
                                                                const std::string& path, std::string_view current) {
  TRY_VALUE(const TOriginal kept, OriginalOf(home, path));
  TRY_VALUE(const std::string recorded, ReadRecord(disk, kept.Sum));
  if (recorded.empty() || recorded != utils::Sha256Hex({current})) return nullptr;
  TRY_VALUE(const platform::TStat st, disk.Stat(kept.File));
  if (st.Type != platform::Kind::File) return nullptr;
  return disk.Map(kept.File);
}

std::string WebOriginalsDir() { return std::string(platform::kBackupRoot) + "/grafana"; }

TResult<> WriteWebFile(platform::TChangeSet& disk, const std::string& home, const std::string& path,
                       std::optional<std::string_view> current, const std::vector<std::string_view>& pieces) {
  if (current && SameAs(*current, pieces)) return {};
  const std::string clean = utils::CleanPath(path);
  TRY_VALUE(const TOriginal kept, OriginalOf(home, path));

  // Kept in this order, so that a run cut short never leaves a record that a file it did not
  // write matches: the original, the checksum, the file.
  TRY_VALUE(const std::string recorded, ReadRecord(disk, kept.Sum));
  const bool stays = current && !recorded.empty() && recorded == utils::Sha256Hex({*current});
  platform::TWriteOptions record = platform::WithoutBackup();
  record.NewMode = 0600;
  const std::string note = T("would keep Grafana's original of") + " " + clean;
  TRY(disk.MakeDirs(utils::ParentDir(kept.File), 0700));
  if (!stays) {
    disk.ShowAs(kept.File, note);
    TRY(current ? disk.Write(kept.File, *current, record) : disk.RemoveAll(kept.File, record));
  }
  disk.ShowAs(kept.Sum, note);
  TRY(disk.Write(kept.Sum, utils::Sha256Hex(pieces) + "  " + clean + "\n", record));
  return disk.WriteGathered(path, pieces, platform::WithoutBackup());
}

namespace {

// Whether the web file still holds what configure wrote, as its checksum record says.
TResult<bool> StillConfigured(platform::TDisk& disk, const std::string& web, const std::string& sum) {
  TRY_VALUE(const std::string recorded, ReadRecord(disk, sum).As(ErrorKind::ReadFile, Tf("read %s file", sum)));
  TRY_VALUE(const platform::TStat now, disk.Stat(web).As(ErrorKind::ReadFile, Tf("read %s file", web)));
  if (now.Type != platform::Kind::File || recorded.empty()) return false;
  TRY_VALUE(const auto mapped, disk.Map(web).As(ErrorKind::ReadFile, Tf("read %s file", web)));
  return utils::Sha256Hex({mapped->Data()}) == recorded;
}

}  // namespace

TResult<> GrafanaGiveBackWebFiles(platform::TPlatform& host, const TGrafanaDirs& dirs) {
  platform::TChangeSet& disk = host.Changes;
  const std::string top = WebOriginalsDir();
  TRY_VALUE(const platform::TStat st, disk.Stat(top).As(ErrorKind::ReadFile, Tf("read %s file", top)));
  if (st.Type != platform::Kind::Directory) return {};
  TRY_VALUE(const std::vector<std::string> files, Walk(disk, top, "").As(ErrorKind::ReadFile, Tf("read %s file", top)));

  // Each web file once: its original (if Grafana had the file) and its checksum.
  std::map<std::string, std::pair<bool, bool>> kept;
  for (const std::string& rel : files) {
    if (rel.ends_with(kSum)) {
      kept[rel.substr(0, rel.size() - kSum.size())].second = true;
    } else {
      kept[rel].first = true;
    }
  }
  const std::string home = utils::CleanPath(dirs.GrafanaHome);
  for (const auto& [rel, has] : kept) {
    const auto [hasOriginal, hasSum] = has;
    const std::string web = (home == "/" ? "" : home) + rel;
    const std::string original = top + rel;
    const std::string sum = original + std::string(kSum);
    bool back = false;
    if (hasSum) {
      TRY_VALUE(back, StillConfigured(disk, web, sum));
    }
    std::string note;
    if (back) {
      const platform::TWriteOptions options = platform::WithoutBackup();
      disk.Explain(web, T("Grafana's original"));
      if (hasOriginal) {
        TRY_VALUE(const auto mapped, disk.Map(original).As(ErrorKind::ReadFile, Tf("read %s file", original)));
        TRY(disk.Write(web, mapped->Data(), options).As(ErrorKind::WriteFile, T("making file"), web));
      } else {
        TRY(disk.RemoveAll(web, options).As(ErrorKind::RemoveFile, T("remove file"), web));
      }
      logging::Alert({std::nullopt, "info", T("gave back Grafana's original") + ": " + web});
      note = T("would give back Grafana's original of") + " " + web;
    } else {
      logging::Alert({std::nullopt, "debug", T("Grafana's original dropped, the file changed since") + ": " + web});
      note = T("would drop Grafana's original of") + " " + web;
    }
    for (const std::string& path : {original, sum}) {
      disk.ShowAs(path, note);
      TRY(disk.RemoveAll(path, platform::WithoutBackup()).As(ErrorKind::RemoveFile, T("remove file"), path));
    }
  }
  return {};
}

}  // namespace grafana
