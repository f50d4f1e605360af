#include "src/staged_files.h"

#include <algorithm>

#include "logging/logger.h"
#include "utils/catalog.h"

using platform::ErrorKind;
using platform::TResult;

TResult<> CheckFile(platform::TPlatform& host, const TFileCheck& check, const std::string& file,
                    const std::string& target) {
  if (!host.Commands.IsInstalled(check.Program)) {
    if (!check.Missing.empty()) logging::Alert({std::nullopt, "warn", check.Missing});
    return {};
  }
  TRY(host.Commands.Query(check.Command(file)).As(ErrorKind::Command, check.Refused, target));
  return {};
}

TResult<std::string> TStagedFiles::Stage(const std::string& target, std::string_view text,
                                         const platform::TWriteOptions& options, const std::string& staging) {
  TRY_VALUE(std::string beside,
            host_.Changes.WriteBeside(target, text, options, staging).As(ErrorKind::WriteFile, T("making file"), target));
  staged_.emplace_back(target, beside);
  return beside;
}

std::string TStagedFiles::StagedOf(const std::string& target) const {
  const auto it = std::find_if(staged_.begin(), staged_.end(), [&](const auto& s) { return s.first == target; });
  return it == staged_.end() ? "" : it->second;
}

TResult<> TStagedFiles::Unstage(const std::string& target) {
  const std::string beside = StagedOf(target);
  if (beside.empty()) return {};
  std::erase_if(staged_, [&](const auto& s) { return s.first == target; });
  return host_.Changes.RemoveAll(beside);
}

TResult<> TStagedFiles::Check(const std::string& target, const TFileCheck& check) {
  const TResult<> checked = CheckFile(host_, check, StagedOf(target), target);
  // A refused text goes at once; one that cannot be removed goes with the run's temporaries.
  if (!checked) std::ignore = Unstage(target);
  return checked;
}

TResult<> TStagedFiles::CheckAs(const std::string& target, std::string_view text, const TFileCheck& check) {
  TRY_VALUE(const std::string copy,
            host_.Changes.WriteBeside(target, text).As(ErrorKind::WriteFile, T("making file"), target));
  TResult<> checked = CheckFile(host_, check, copy, target);
  if (!checked) {
    // The tool's words name each file as it will lie, not as it waits to be checked.
    std::vector<std::pair<std::string, std::string>> names = staged_;
    names.emplace_back(target, copy);
    for (std::string& line : checked.error().Details) {
      for (const auto& [path, beside] : names) {
        for (size_t at = 0; !beside.empty() && (at = line.find(beside, at)) != std::string::npos; at += path.size()) {
          line.replace(at, beside.size(), path);
        }
      }
    }
  }
  // The copy served the check only, and a refused text goes at once; either, where it cannot be
  // removed now, goes with the run's temporaries.
  std::ignore = host_.Changes.RemoveAll(copy);
  if (!checked) std::ignore = Unstage(target);
  return checked;
}

TResult<> TStagedFiles::Replace(const std::string& target) {
  TRY(host_.Changes.Replace(StagedOf(target), target).As(ErrorKind::WriteFile, T("making file"), target));
  std::erase_if(staged_, [&](const auto& s) { return s.first == target; });
  changed_.push_back(target);
  return {};
}

TResult<> TStagedFiles::Write(const std::string& target, std::string_view text, const platform::TWriteOptions& options) {
  TRY(host_.Changes.Write(target, text, options).As(ErrorKind::WriteFile, T("making file"), target));
  changed_.push_back(target);
  return {};
}

TResult<> TStagedFiles::Remove(const std::string& target) {
  TRY(host_.Changes.RemoveAll(target).As(ErrorKind::RemoveFile, T("remove file"), target));
  changed_.push_back(target);
  return {};
}

TResult<> TStagedFiles::MakeDir(const std::string& dir, mode_t mode) {
  TRY_VALUE(const platform::TStat st, host_.Changes.Stat(dir).As(ErrorKind::MakeDir, T("make dir"), dir));
  if (st.Type == platform::Kind::Directory) return {};
  TRY(host_.Changes.MakeDirs(dir, mode).As(ErrorKind::MakeDir, T("make dir"), dir));
  changed_.push_back(dir);
  return {};
}

TResult<> TStagedFiles::RollBack(const std::vector<std::string>& later) {
  TResult<> first;
  for (const std::string& target : changed_) {
    if (std::find(later.begin(), later.end(), target) != later.end()) continue;
    TResult<> back = host_.Changes.RestoreTo(mark_, target);
    if (!back && first) first = std::move(back);
  }
  return first;
}
