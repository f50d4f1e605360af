#include "src/grafana/web_originals.h"

#include <algorithm>
#include <cerrno>
#include <map>

#include "logging/logger.h"
#include "utils/catalog.h"
#include "utils/checksum.h"
#include "utils/path.h"

namespace grafana {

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

// The checksum recorded at sum, "" when there is none; an unreadable record is an error.
std::pair<std::string, utils::Error> ReadRecord(platform::TDisk& disk, const std::string& sum) {
  auto [st, err] = disk.Stat(sum);
  if (err || st.Type == platform::Kind::Absent) return {"", err};
  std::string record;
  if (utils::Error readErr = disk.Read(sum, record)) return {"", readErr};
  return {Recorded(record), std::nullopt};
}

// Paths below dir of the files there, relative to top ("/public/build/app.js").
utils::Error Walk(platform::TDisk& disk, const std::string& top, const std::string& rel, std::vector<std::string>& files) {
  auto [names, err] = disk.List(top + rel);
  if (err) return err;
  for (const std::string& name : names) {
    const std::string child = rel + "/" + name;
    auto [st, statErr] = disk.Stat(top + child);
    if (statErr) return statErr;
    if (st.Type == platform::Kind::Directory) {
      if (utils::Error walkErr = Walk(disk, top, child, files)) return walkErr;
    } else if (st.Type == platform::Kind::File) {
      files.push_back(child);
    }
  }
  return std::nullopt;
}

// Where the original of the web file at path below home is kept, and its checksum record.
std::pair<std::pair<std::string, std::string>, utils::Error> OriginalOf(const std::string& home,
                                                                        const std::string& path) {
  const std::string clean = utils::CleanPath(path);
  const std::string top = utils::CleanPath(home);
  if (!utils::IsBelow(clean, top)) return {{}, utils::SysError("keep the original of", path, EINVAL)};
  const std::string original = WebOriginalsDir() + clean.substr(top == "/" ? 0 : top.size());
  return {{original, original + std::string(kSum)}, std::nullopt};
}

}  // namespace

bool HoldsAlready(std::string_view current, const std::vector<std::string_view>& pieces) {
  return SameAs(current, pieces);
}

std::pair<std::unique_ptr<platform::TMappedFile>, utils::Error> ShippedWebFile(platform::TDisk& disk,
                                                                               const std::string& home,
                                                                               const std::string& path,
                                                                               std::string_view current) {
  auto [kept, err] = OriginalOf(home, path);
  if (err) return {nullptr, err};
  const auto& [original, sum] = kept;
  auto [recorded, recordErr] = ReadRecord(disk, sum);
  if (recordErr || recorded.empty() || recorded != utils::Sha256Hex({current})) return {nullptr, recordErr};
  auto [st, statErr] = disk.Stat(original);
  if (statErr || st.Type != platform::Kind::File) return {nullptr, statErr};
  return disk.Map(original);
}

std::string WebOriginalsDir() { return std::string(platform::kBackupRoot) + "/grafana"; }

utils::Error WriteWebFile(platform::TChangeSet& disk, const std::string& home, const std::string& path,
                          std::optional<std::string_view> current, const std::vector<std::string_view>& pieces) {
  if (current && SameAs(*current, pieces)) return std::nullopt;
  const std::string clean = utils::CleanPath(path);
  auto [kept, keptErr] = OriginalOf(home, path);
  if (keptErr) return keptErr;
  const auto& [original, sum] = kept;

  // Kept in this order, so that a run cut short never leaves a record that a file it did not
  // write matches: the original, the checksum, the file.
  auto [recorded, recordErr] = ReadRecord(disk, sum);
  if (recordErr) return recordErr;
  const bool stays = current && !recorded.empty() && recorded == utils::Sha256Hex({*current});
  platform::TWriteOptions record = platform::WithoutBackup();
  record.NewMode = 0600;
  const std::string note = T("would keep Grafana's original of") + " " + clean;
  if (utils::Error err = disk.MakeDirs(utils::ParentDir(original), 0700)) return err;
  if (!stays) {
    disk.ShowAs(original, note);
    if (utils::Error err = current ? disk.Write(original, *current, record) : disk.RemoveAll(original, record)) {
      return err;
    }
  }
  disk.ShowAs(sum, note);
  if (utils::Error err = disk.Write(sum, utils::Sha256Hex(pieces) + "  " + clean + "\n", record)) return err;
  return disk.WriteGathered(path, pieces, platform::WithoutBackup());
}

TStatus GrafanaGiveBackWebFiles(platform::TPlatform& host, const TGrafanaDirs& dirs) {
  platform::TChangeSet& disk = host.Changes;
  const std::string top = WebOriginalsDir();
  auto [st, statErr] = disk.Stat(top);
  TRY(ErrorCheck(statErr, Tf("read %s file", top), ExitCode::ReadFile));
  if (st.Type != platform::Kind::Directory) return std::nullopt;
  std::vector<std::string> files;
  TRY(ErrorCheck(Walk(disk, top, "", files), Tf("read %s file", top), ExitCode::ReadFile));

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
      auto [recorded, recordErr] = ReadRecord(disk, sum);
      TRY(ErrorCheck(recordErr, Tf("read %s file", sum), ExitCode::ReadFile));
      auto [now, nowErr] = disk.Stat(web);
      TRY(ErrorCheck(nowErr, Tf("read %s file", web), ExitCode::ReadFile));
      if (now.Type == platform::Kind::File && !recorded.empty()) {
        auto [mapped, mapErr] = disk.Map(web);
        TRY(ErrorCheck(mapErr, Tf("read %s file", web), ExitCode::ReadFile));
        back = utils::Sha256Hex({mapped->Data()}) == recorded;
      }
    }
    std::string note;
    if (back) {
      const platform::TWriteOptions options = platform::WithoutBackup();
      disk.Explain(web, T("Grafana's original"));
      if (hasOriginal) {
        auto [mapped, mapErr] = disk.Map(original);
        TRY(ErrorCheck(mapErr, Tf("read %s file", original), ExitCode::ReadFile));
        TRY(ErrorCheck(disk.Write(web, mapped->Data(), options), T("making file") + ": " + web, ExitCode::WriteFile));
      } else {
        TRY(ErrorCheck(disk.RemoveAll(web, options), T("remove file") + ": " + web, ExitCode::RemoveFile));
      }
      logging::Alert({std::nullopt, "info", T("gave back Grafana's original") + ": " + web});
      note = T("would give back Grafana's original of") + " " + web;
    } else {
      logging::Alert({std::nullopt, "debug", T("Grafana's original dropped, the file changed since") + ": " + web});
      note = T("would drop Grafana's original of") + " " + web;
    }
    for (const std::string& path : {original, sum}) {
      disk.ShowAs(path, note);
      TRY(ErrorCheck(disk.RemoveAll(path, platform::WithoutBackup()), T("remove file") + ": " + path,
                     ExitCode::RemoveFile));
    }
  }
  return std::nullopt;
}

}  // namespace grafana
