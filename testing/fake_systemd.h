#pragma once
// systemd for tests: answers every systemctl command (and journalctl -u) on a
// TRecordingCommands from units whose state the actions change, as systemctl would, so that a
// test sets the state a host starts in and reads the state the run left.
#include <functional>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "platform/platform.h"
#include "testing/recording_commands.h"

namespace platform {

class TFakeSystemd {
 public:
  // How a broken unit behaves once started or restarted: its process exits soon after it came
  // up (the unit ends failed), or systemd keeps restarting it (NRestarts grows at every look).
  // Or it starts well, and a reload kills it (the unit is failed at once).
  enum class Breakage { Fails, Restarts, DiesOnReload };

  // Installs the answers on commands; later rules of a test still win over them. With units,
  // systemctl show tells LoadState, ExecStart, EnvironmentFiles, FragmentPath and DropInPaths
  // from the unit files there (a unit named without a suffix is its .service), as systemd
  // loaded them at the last daemon-reload (or when first asked).
  explicit TFakeSystemd(TRecordingCommands& commands, TDisk* units = nullptr);

  // A unit systemd knows, in the given state. Units never added are unknown, as to systemctl:
  // the tests answer no and every action on them fails.
  void Add(const std::string& unit, bool enabled, bool active);
  // The unit is masked, as systemctl mask leaves it: LoadState=masked, its FragmentPath the
  // mask's link in /etc/systemd/system, no start line; is-enabled, enable, start, restart and
  // reload fail, stop and disable do nothing.
  void Mask(const std::string& unit);
  // Whether the unit's file has ExecReload: reload works only then and while it runs.
  void Reloadable(const std::string& unit, bool can = true);
  // From now on systemctl VERB UNIT (VERB alone for daemon-reload) fails with "exit status 1"
  // and changes nothing.
  void FailAction(const std::string& verb, const std::string& unit = "");
  // Every later start or restart (reload, for DiesOnReload) of unit for which when() holds (always, when none is given)
  // leaves it broken as how says; one for which it does not leaves it running well.
  void Break(const std::string& unit, Breakage how, std::function<bool()> when = {});
  // What journalctl -u unit prints.
  void Journal(const std::string& unit, std::vector<std::string> lines);

  bool Enabled(const std::string& unit) const;
  // ActiveState as systemctl show reports it now: active, inactive, failed.
  std::string ActiveState(const std::string& unit) const;

  // A timing under which waiting for a unit takes two looks at its state, each answered at once.
  static TUnitTiming QuickTiming();

 private:
  enum class Run { Stopped, Running, Failing, Failed, Restarting };
  struct TUnit {
    bool Enabled = false;
    bool CanReload = false;
    Run State = Run::Stopped;
    int Looks = 0;     // at the state since the last start, for a unit that fails
    int Restarts = 0;  // NRestarts
    bool Broken = false;
    Breakage How = Breakage::Fails;
    std::function<bool()> When;
  };

  // A unit's files as systemd loads them.
  struct TDefinition {
    std::string Fragment;
    std::vector<std::string> DropIns;
    std::vector<std::string> ExecStart;  // the command lines, blanks between words
    std::vector<std::string> EnvironmentFiles;  // as systemctl shows each: "PATH (ignore_errors=no)"
  };
  TDefinition Load(const std::string& unit) const;
  const TDefinition& Loaded(const std::string& unit);

  TOutcome Systemctl(const std::vector<std::string>& argv);
  TOutcome Act(const std::string& verb, const std::string& unit);
  TOutcome Show(const std::string& names, const std::string& unit);
  std::vector<std::string> Shown(const std::string& property, const std::string& unit);
  void Start(TUnit& unit);
  const TUnit* Find(const std::string& unit) const;
  static std::string StateName(const TUnit& u);

  std::map<std::string, TUnit> units_;
  std::set<std::pair<std::string, std::string>> failing_;
  std::set<std::string> masked_;
  std::map<std::string, std::vector<std::string>> journal_;
  TDisk* disk_;
  std::map<std::string, TDefinition> loaded_;
};

}  // namespace platform
