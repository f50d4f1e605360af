#include "testing/fake_systemd.h"

#include <sstream>

namespace platform {

namespace {

const TOutcome kDone{""};

TOutcome Unexpected(const std::string& what) { return {"", "fake systemd: unexpected " + what}; }

// A unit file's start line as systemd shows it: its words split at blanks.
std::vector<std::string> Split(const std::string& line) {
  std::vector<std::string> words;
  std::istringstream in(line);
  for (std::string word; in >> word;) words.push_back(word);
  return words;
}

}  // namespace

TFakeSystemd::TFakeSystemd(TRecordingCommands& commands, TDisk* units) : disk_(units) {
  commands.On("systemctl", [this](const TCommand& command) { return Systemctl(command.Argv); });
  commands.On("journalctl -u", [this](const TCommand& command) {
    std::string text;
    for (const std::string& line : journal_[command.Argv.at(2)]) text += (text.empty() ? "" : "\n") + line;
    return TOutcome{text};
  });
}

void TFakeSystemd::Add(const std::string& unit, bool enabled, bool active) {
  TUnit& u = units_[unit];
  u.Enabled = enabled;
  u.State = active ? Run::Running : Run::Stopped;
}

void TFakeSystemd::Mask(const std::string& unit) {
  masked_.insert(unit);
  units_[unit].Enabled = false;
}

void TFakeSystemd::Reloadable(const std::string& unit, bool can) { units_.at(unit).CanReload = can; }

void TFakeSystemd::FailAction(const std::string& verb, const std::string& unit) { failing_.emplace(verb, unit); }

void TFakeSystemd::Break(const std::string& unit, Breakage how, std::function<bool()> when) {
  TUnit& u = units_.at(unit);
  u.Broken = true;
  u.How = how;
  u.When = std::move(when);
}

void TFakeSystemd::Journal(const std::string& unit, std::vector<std::string> lines) {
  journal_[unit] = std::move(lines);
}

bool TFakeSystemd::Enabled(const std::string& unit) const {
  const TUnit* u = Find(unit);
  return u != nullptr && u->Enabled;
}

std::string TFakeSystemd::ActiveState(const std::string& unit) const {
  const TUnit* u = Find(unit);
  return u == nullptr ? "inactive" : StateName(*u);
}

std::string TFakeSystemd::StateName(const TUnit& u) {
  if (u.State == Run::Stopped) return "inactive";
  return u.State == Run::Failed ? "failed" : "active";
}

TUnitTiming TFakeSystemd::QuickTiming() {
  const std::chrono::milliseconds step(100);
  return TUnitTiming{step, step, step};
}

const TFakeSystemd::TUnit* TFakeSystemd::Find(const std::string& unit) const {
  auto it = units_.find(unit);
  return it == units_.end() ? nullptr : &it->second;
}

TOutcome TFakeSystemd::Systemctl(const std::vector<std::string>& words) {
  if (words.size() == 5 && words[1] == "show" && words[2] == "-p") return Show(words[3], words[4]);
  if (words.size() == 3 && words[1] == "is-enabled") {
    if (masked_.count(words[2])) return {"masked", "exit status 1"};
    return Enabled(words[2]) ? kDone : TOutcome{"", "exit status 1"};
  }
  // systemctl is-active exits 3 for a unit that is not active.
  if (words.size() == 3 && words[1] == "is-active") {
    return ActiveState(words[2]) == "active" ? kDone : TOutcome{"", "exit status 3"};
  }
  if (words.size() == 2 && words[1] == "daemon-reload") return Act(words[1], "");
  if (words.size() == 3) return Act(words[1], words[2]);
  return Unexpected(Words(TCommand{words}));
}

TOutcome TFakeSystemd::Act(const std::string& verb, const std::string& name) {
  if (failing_.count({verb, name})) return {"", "exit status 1"};
  if (verb == "daemon-reload") {
    loaded_.clear();
    return kDone;
  }
  if (masked_.count(name)) {
    return verb == "stop" || verb == "disable" || verb == "reset-failed" ? kDone : TOutcome{"", "exit status 1"};
  }
  auto it = units_.find(name);
  // systemctl exits 5 for a unit it does not know.
  if (it == units_.end()) return {"", "exit status 5"};
  TUnit& u = it->second;
  if (verb == "enable" || verb == "disable") {
    u.Enabled = verb == "enable";
  } else if (verb == "start") {
    if (ActiveState(name) != "active") Start(u);
  } else if (verb == "restart") {
    Start(u);
  } else if (verb == "stop") {
    u.State = Run::Stopped;
  } else if (verb == "reset-failed") {
    if (u.State == Run::Failed) u.State = Run::Stopped;
  } else if (verb == "reload") {
    // Reload needs ExecReload and a running unit, and leaves the process as it is.
    if (!u.CanReload || ActiveState(name) != "active") return {"", "exit status 1"};
    if (u.Broken && u.How == Breakage::DiesOnReload && (!u.When || u.When())) u.State = Run::Failed;
  } else {
    return Unexpected("systemctl " + verb + " " + name);
  }
  return kDone;
}

void TFakeSystemd::Start(TUnit& u) {
  const bool broken = u.Broken && u.How != Breakage::DiesOnReload && (!u.When || u.When());
  u.State = !broken ? Run::Running : u.How == Breakage::Fails ? Run::Failing : Run::Restarting;
  u.Looks = 0;
}

TFakeSystemd::TDefinition TFakeSystemd::Load(const std::string& unit) const {
  TDefinition d;
  if (disk_ == nullptr) return d;
  // The first of the unit directories that holds the unit wins; drop-ins of all of them apply,
  // in the order of their names.
  static const char* const kDirs[] = {"/etc/systemd/system", "/run/systemd/system", "/lib/systemd/system"};
  std::map<std::string, std::string> dropIns;
  const std::string file = unit.find('.') == std::string::npos ? unit + ".service" : unit;
  for (const char* dir : kDirs) {
    const std::string path = std::string(dir) + "/" + file;
    if (d.Fragment.empty() && disk_->Stat(path).value_or(TStat{}).Type == Kind::File) d.Fragment = path;
    for (const std::string& n : disk_->List(path + ".d").value_or(std::vector<std::string>{})) {
      if (n.ends_with(".conf")) dropIns.emplace(n, path + ".d/" + n);
    }
  }
  if (d.Fragment.empty()) return d;
  std::vector<std::string> files = {d.Fragment};
  for (const auto& [n, path] : dropIns) {
    d.DropIns.push_back(path);
    files.push_back(path);
  }
  // An empty ExecStart= or EnvironmentFile= clears the list; every other one adds to it.
  for (const std::string& path : files) {
    std::istringstream lines(disk_->Read(path).value_or(""));
    for (std::string line; std::getline(lines, line);) {
      if (line.starts_with("EnvironmentFile=")) {
        const std::string value = line.substr(16);
        const bool optional = value.starts_with('-');
        if (value.empty()) d.EnvironmentFiles.clear();
        else d.EnvironmentFiles.push_back(value.substr(optional ? 1 : 0) + " (ignore_errors=" + (optional ? "yes" : "no") + ")");
      }
      if (!line.starts_with("ExecStart=")) continue;
      std::string argv;
      for (const std::string& word : Split(line.substr(10))) argv += (argv.empty() ? "" : " ") + word;
      if (argv.empty()) d.ExecStart.clear(); else d.ExecStart.push_back(argv);
    }
  }
  return d;
}

const TFakeSystemd::TDefinition& TFakeSystemd::Loaded(const std::string& unit) {
  auto it = loaded_.find(unit);
  if (it == loaded_.end()) it = loaded_.emplace(unit, Load(unit)).first;
  return it->second;
}

// The lines of a property the unit files decide, as systemctl prints them (none for a masked
// unit's start line and environment files).
std::vector<std::string> TFakeSystemd::Shown(const std::string& property, const std::string& name) {
  const bool masked = masked_.count(name) > 0;
  if (masked && property == "FragmentPath") {
    return {"FragmentPath=/etc/systemd/system/" + name + (name.find('.') == std::string::npos ? ".service" : "")};
  }
  if (disk_ == nullptr && !masked) {
    return {property == "LoadState" ? "LoadState=" + std::string(Find(name) ? "loaded" : "not-found") : property + "="};
  }
  const TDefinition d = disk_ == nullptr ? TDefinition{} : Loaded(name);
  if (property == "LoadState") return {"LoadState=" + std::string(masked ? "masked" : d.Fragment.empty() ? "not-found" : "loaded")};
  if (property == "FragmentPath") return {"FragmentPath=" + d.Fragment};
  std::vector<std::string> lines;
  if (property == "DropInPaths") {
    std::string all;
    for (const std::string& p : masked ? std::vector<std::string>{} : d.DropIns) all += (all.empty() ? "" : " ") + p;
    return {"DropInPaths=" + all};
  }
  if (masked) return {};
  for (const std::string& file : property == "EnvironmentFiles" ? d.EnvironmentFiles : std::vector<std::string>{}) {
    lines.push_back("EnvironmentFiles=" + file);
  }
  for (const std::string& argv : property == "ExecStart" ? d.ExecStart : std::vector<std::string>{}) {
    lines.push_back("ExecStart={ path=" + Split(argv).at(0) + " ; argv[]=" + argv +
                    " ; ignore_errors=no ; start_time=[n/a] ; stop_time=[n/a] ; pid=0 ; code=(null) ; status=0/0 }");
  }
  return lines;
}

TOutcome TFakeSystemd::Show(const std::string& names, const std::string& name) {
  TUnit unknown;
  auto it = units_.find(name);
  TUnit& u = it == units_.end() ? unknown : it->second;
  // A failing unit is up at the first look after its start and has failed by the next.
  if (u.State == Run::Failing && u.Looks++ > 0) u.State = Run::Failed;
  if (u.State == Run::Restarting) ++u.Restarts;
  const std::map<std::string, std::string> properties = {
      {"ActiveState", StateName(u)},
      {"SubState", u.State == Run::Failed ? "failed" : u.State == Run::Stopped ? "dead" : "running"},
      {"Result", u.State == Run::Failed ? "exit-code" : "success"},
      {"NRestarts", std::to_string(u.Restarts)},
      {"CanReload", u.CanReload ? "yes" : "no"},
  };
  std::string text;
  std::istringstream list(names);
  for (std::string property; std::getline(list, property, ',');) {
    static const std::set<std::string> kFromFiles = {"LoadState", "ExecStart", "EnvironmentFiles", "FragmentPath",
                                                     "DropInPaths"};
    std::vector<std::string> lines;
    if (kFromFiles.count(property)) {
      lines = Shown(property, name);
    } else {
      auto value = properties.find(property);
      if (value == properties.end()) return Unexpected("property " + property);
      lines.push_back(property + "=" + value->second);
    }
    for (const std::string& line : lines) text += (text.empty() ? "" : "\n") + line;
  }
  return {text};
}

}  // namespace platform
