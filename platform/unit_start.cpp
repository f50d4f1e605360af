#include "platform/unit_start.h"

#include <re2/re2.h>

#include <algorithm>
#include <sstream>

#include "platform/environment_file.h"
#include "platform/services.h"
#include "utils/catalog.h"

namespace platform {

namespace {

constexpr char kProperties[] = "LoadState,FragmentPath,DropInPaths,EnvironmentFiles,ExecStart";

std::vector<std::string> SplitAtBlanks(const std::string& text) {
  std::vector<std::string> words;
  std::istringstream in(text);
  for (std::string word; in >> word;) words.push_back(word);
  return words;
}

// "EnvironmentFiles=/etc/default/x (ignore_errors=no)", one line per file.
TEnvironmentFileRef EnvironmentFileOf(const std::string& value) {
  static const RE2 line(R"((.*) \(ignore_errors=(yes|no)\))");
  std::string path, ignore;
  if (!RE2::FullMatch(value, line, &path, &ignore)) return {value, false};
  return {path, ignore == "yes"};
}

// The properties systemctl shows, each line read as it comes.
void ReadShown(const std::string& shown, TUnitStart& start) {
  std::istringstream lines(shown);
  bool haveLine = false;
  for (std::string line; std::getline(lines, line);) {
    const size_t equals = line.find('=');
    if (equals == std::string::npos) continue;
    const std::string name = line.substr(0, equals), value = line.substr(equals + 1);
    if (name == "LoadState") start.LoadState = value;
    if (name == "FragmentPath") start.Fragment = value;
    if (name == "DropInPaths") start.DropIns = SplitAtBlanks(value);
    if (name == "EnvironmentFiles" && !value.empty()) start.EnvironmentFiles.push_back(EnvironmentFileOf(value));
    if (name == "ExecStart" && !haveLine) {
      if (const auto argv = ExecStartArgv(line)) {
        start.Line = SplitAtBlanks(*argv);
        haveLine = true;
      }
    }
  }
}

// Only regular files are read: a device or a FIFO named there would never end.
TResult<> ReadVariables(TDisk& disk, TUnitStart& start) {
  for (const TEnvironmentFileRef& file : start.EnvironmentFiles) {
    TRY_VALUE(const TStat st, disk.Stat(file.Path).As(ErrorKind::ReadFile, T("read file"), file.Path));
    if (st.Type != Kind::File) continue;
    TRY_VALUE(const auto text, ReadIfPresent(disk, file.Path).As(ErrorKind::ReadFile, T("read file"), file.Path));
    for (const auto& [name, value] : ReadEnvironmentFile(text.value_or(""))) {
      start.Variables[name] = value;
      start.AssignedIn[name] = file.Path;
    }
  }
  return {};
}

// The last drop-in that sets ExecStart= wins over the unit file's line.
std::string LineFileOf(TDisk& disk, const TUnitStart& start) {
  static const RE2 execStart(R"((?m)^[ \t]*ExecStart[ \t]*=)");
  for (auto it = start.DropIns.rbegin(); it != start.DropIns.rend(); ++it) {
    if (RE2::PartialMatch(ReadIfPresent(disk, *it).value_or(std::nullopt).value_or(""), execStart)) return *it;
  }
  return start.Fragment;
}

// "${NAME}" and "$$" within a word.
std::string ReplaceWithin(const std::string& word, const std::map<std::string, std::string>& variables) {
  std::string out;
  for (size_t i = 0; i < word.size(); ++i) {
    if (word[i] == '$' && i + 1 < word.size() && word[i + 1] == '$') {
      out += '$';
      ++i;
      continue;
    }
    const size_t close = word[i] == '$' && i + 1 < word.size() && word[i + 1] == '{' ? word.find('}', i) : std::string::npos;
    if (close == std::string::npos) {
      out += word[i];
      continue;
    }
    const auto value = variables.find(word.substr(i + 2, close - i - 2));
    if (value != variables.end()) out += value->second;
    i = close;
  }
  return out;
}

}  // namespace

bool TUnitStart::PassesWords(const std::string& name) const {
  return std::find(Line.begin(), Line.end(), "$" + name) != Line.end();
}

std::vector<std::string> ExpandStartLine(const std::vector<std::string>& line,
                                         const std::map<std::string, std::string>& variables) {
  std::vector<std::string> argv;
  for (const std::string& word : line) {
    if (word.size() > 1 && word[0] == '$' && word[1] != '{' && word[1] != '$') {
      const auto value = variables.find(word.substr(1));
      if (value == variables.end()) continue;
      for (std::string& split : SplitAsWords(value->second)) argv.push_back(std::move(split));
    } else {
      argv.push_back(ReplaceWithin(word, variables));
    }
  }
  return argv;
}

TResult<TUnitStart> ReadUnitStart(TDisk& disk, TCommands& commands, const std::string& unit) {
  TUnitStart start;
  start.Unit = unit;
  // systemctl that cannot tell (no systemd) leaves everything unknown.
  ReadShown(commands.Query(SystemctlShow(unit, kProperties)).value_or(""), start);
  TRY(ReadVariables(disk, start));
  start.Argv = ExpandStartLine(start.Line, start.Variables);
  start.LineFile = LineFileOf(disk, start);
  return start;
}

}  // namespace platform
