#include "platform/check_journal.h"

namespace platform {

void TCheckJournal::BeginSection(std::string header) { sections_.push_back(TSection{std::move(header), {}, {}}); }

TCheckJournal::TSection& TCheckJournal::Current() {
  if (sections_.empty()) sections_.push_back(TSection{});
  return sections_.back();
}

void TCheckJournal::Touch(const std::string& path) {
  if (touched_.insert(path).second) Current().Paths.push_back(path);
}

void TCheckJournal::Explain(const std::string& path, const std::string& edits) {
  std::string& all = edits_[path];
  if (!all.empty()) all += ", ";
  all += edits;
}

void TCheckJournal::Ran(const std::string& command) { Current().Actions.push_back(command); }

std::string TCheckJournal::EditsOf(const std::string& path) const {
  auto it = edits_.find(path);
  return it == edits_.end() ? "" : it->second;
}

}  // namespace platform
