#include "platform/preview/journal.h"

#include <algorithm>
#include <utility>
#include <vector>

namespace platform {

void TPreviewJournal::BeginSection(std::string header) {
  sections_.emplace_back();
  sections_.back().Header = std::move(header);
}

TPreviewJournal::TSection& TPreviewJournal::Current() {
  if (sections_.empty()) sections_.emplace_back();
  return sections_.back();
}

void TPreviewJournal::Touch(const std::string& path) {
  if (touched_.insert(path).second) Current().Paths.push_back(path);
}

void TPreviewJournal::Explain(const std::string& path, const std::string& edits) {
  std::string& all = edits_[path];
  if (!all.empty()) all += ", ";
  all += edits;
}

void TPreviewJournal::Ran(const std::string& command) { Current().Actions.push_back(command); }

void TPreviewJournal::Note(const std::string& text) {
  std::vector<std::string>& notes = Current().Notes;
  if (std::find(notes.begin(), notes.end(), text) == notes.end()) notes.push_back(text);
}

void TPreviewJournal::Conceal(const std::string& secret, const std::string& shown) {
  if (!secret.empty()) secrets_[secret] = shown;
}

std::string TPreviewJournal::Concealed(std::string text) const {
  // The longest first: a secret that holds another is concealed whole.
  std::vector<std::pair<std::string, std::string>> secrets(secrets_.begin(), secrets_.end());
  std::sort(secrets.begin(), secrets.end(), [](const auto& a, const auto& b) { return a.first.size() > b.first.size(); });
  for (const auto& [secret, shown] : secrets) {
    for (size_t at = text.find(secret); at != std::string::npos; at = text.find(secret, at + shown.size()))
      text.replace(at, secret.size(), shown);
  }
  return text;
}

std::string TPreviewJournal::EditsOf(const std::string& path) const {
  auto it = edits_.find(path);
  return it == edits_.end() ? "" : it->second;
}

}  // namespace platform
