#include "platform/fake_systemd.h"

#include <sstream>

namespace platform {

namespace {

const TCommandResult kDone{"", std::nullopt};

TCommandResult Unexpected(const std::string& command) { return {"", "fake systemd: unexpected " + command}; }

std::vector<std::string> Words(const std::string& command) {
  std::vector<std::string> words;
  std::istringstream in(command);
  for (std::string word; in >> word;) words.push_back(word);
  return words;
}

}  // namespace

TFakeSystemd::TFakeSystemd(TRecordingCommands& commands) {
  commands.On("systemctl ", [this](const std::string& command) { return Systemctl(command); });
  commands.On("journalctl -u ", [this](const std::string& command) {
    const std::vector<std::string> words = Words(command);
    std::string text;
    for (const std::string& line : journal_[words.at(2)]) text += (text.empty() ? "" : "\n") + line;
    return TCommandResult{text, std::nullopt};
  });
}

void TFakeSystemd::Add(const std::string& unit, bool enabled, bool active) {
  TUnit& u = units_[unit];
  u.Enabled = enabled;
  u.State = active ? Run::Running : Run::Stopped;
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

TCommandResult TFakeSystemd::Systemctl(const std::string& command) {
  const std::vector<std::string> words = Words(command);
  if (words.size() == 5 && words[1] == "show" && words[2] == "-p") return Show(words[3], words[4]);
  if (words.size() == 3 && words[1] == "is-enabled") {
    return Enabled(words[2]) ? kDone : TCommandResult{"", "exit status 1"};
  }
  // systemctl is-active exits 3 for a unit that is not active.
  if (words.size() == 3 && words[1] == "is-active") {
    return ActiveState(words[2]) == "active" ? kDone : TCommandResult{"", "exit status 3"};
  }
  if (words.size() == 2 && words[1] == "daemon-reload") return Act(words[1], "");
  if (words.size() == 3) return Act(words[1], words[2]);
  return Unexpected(command);
}

TCommandResult TFakeSystemd::Act(const std::string& verb, const std::string& name) {
  if (failing_.count({verb, name})) return {"", "exit status 1"};
  if (verb == "daemon-reload") return kDone;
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
  } else if (verb == "reload") {
    // Reload needs ExecReload and a running unit, and leaves the process as it is.
    if (!u.CanReload || ActiveState(name) != "active") return {"", "exit status 1"};
  } else {
    return Unexpected("systemctl " + verb + " " + name);
  }
  return kDone;
}

void TFakeSystemd::Start(TUnit& u) {
  const bool broken = u.Broken && (!u.When || u.When());
  u.State = !broken ? Run::Running : u.How == Breakage::Fails ? Run::Failing : Run::Restarting;
  u.Looks = 0;
}

TCommandResult TFakeSystemd::Show(const std::string& names, const std::string& name) {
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
    auto value = properties.find(property);
    if (value == properties.end()) return Unexpected("property " + property);
    text += (text.empty() ? "" : "\n") + property + "=" + value->second;
  }
  return {text, std::nullopt};
}

}  // namespace platform
