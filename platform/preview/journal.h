#pragma once
// What a -diff run would have done, section by section: the paths it would change, in the
// order it first touched them, and the actions it would run.
#include <map>
#include <set>
#include <string>
#include <vector>

namespace platform {

class TPreviewJournal {
 public:
  struct TSection {
    std::string Header;
    std::vector<std::string> Paths;    // each path once, under the section that touched it first
    std::vector<std::string> Actions;  // commands, in order
    std::vector<std::string> Notes;    // what else the section would do, in words, in order
  };

  // Everything recorded from now on belongs to a section with this header.
  void BeginSection(std::string header);
  void Touch(const std::string& path);
  // What an edit of path did, in words, for a file that is shown without a diff.
  void Explain(const std::string& path, const std::string& edits);
  void Ran(const std::string& command);
  // A line of its own in the current section's report ("would back up PATH"); the same line
  // again in the section is not repeated.
  void Note(const std::string& text);

  // A secret a file of the run holds (a bot token): the report shows it as shown.
  void Conceal(const std::string& secret, const std::string& shown);
  // text with every secret concealed.
  std::string Concealed(std::string text) const;

  const std::vector<TSection>& Sections() const { return sections_; }
  std::string EditsOf(const std::string& path) const;

 private:
  TSection& Current();

  std::map<std::string, std::string> secrets_;  // the secret, what shows in its place
  std::vector<TSection> sections_;
  std::set<std::string> touched_;
  std::map<std::string, std::string> edits_;
};

}  // namespace platform
