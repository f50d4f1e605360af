#include "src/prometheus/alertmanager.h"

#include <sstream>
#include <vector>

#include "logging/logger.h"
#include "platform/services.h"
#include "src/prometheus/alertmanager_text.h"
#include "src/prometheus/tools.h"
#include "src/staged_files.h"
#include "src/units.h"
#include "utils/catalog.h"

namespace prometheus {

using platform::ErrorKind;
using platform::TResult;

namespace {

constexpr char kConfig[] = "/etc/prometheus/alertmanager.yml";
constexpr char kDefaults[] = "/etc/default/prometheus-alertmanager";

bool Exists(platform::TDisk& disk, const std::string& path) {
  const auto st = disk.Stat(path);
  return st && st->Type != platform::Kind::Absent;
}

// Debian's Alertmanager will not start where the host has no private address unless gossip
// is off; one server on its own needs no cluster. Whether the file changed.
TResult<bool> TurnGossipOff(platform::TPlatform& host) {
  TRY_VALUE(const std::optional<std::string> text,
            platform::ReadIfPresent(host.Changes, kDefaults).As(ErrorKind::ReadFile, T("read file"), kDefaults));
  const auto next = WithoutGossip(text.value_or(""));
  if (!next) {
    logging::Alert({next.error().Why, "warn", T("Alertmanager's cluster gossip is left as it is") + ": " + kDefaults});
    return false;
  }
  if (!*next) return false;
  platform::TWriteOptions options;
  options.NewMode = 0644;
  TRY(host.Changes.Write(kDefaults, **next, options).As(ErrorKind::WriteFile, T("making file"), kDefaults));
  logging::Alert({std::nullopt, "info",
                  T("Alertmanager's cluster gossip is turned off: a lone local Alertmanager needs none") + ": " +
                      kDefaults});
  return true;
}

// The unit has failed, or fails and is started again by systemd: right after installation it
// may be caught between two tries, or in one.
bool RestartsInVain(platform::TPlatform& host) {
  auto state = platform::ShowUnit(host.Commands, kAlertmanagerUnit, "ActiveState,SubState,NRestarts");
  const std::string& restarts = state["NRestarts"];
  return state["ActiveState"] == "failed" || state["SubState"] == "auto-restart" ||
         (!restarts.empty() && restarts != "0");
}

}  // namespace

bool AlertmanagerInstalled(platform::TPlatform& host) {
  const std::string unit = std::string(kAlertmanagerUnit) + ".service";
  if (Exists(host.Changes, "/lib/systemd/system/" + unit) || Exists(host.Changes, "/etc/systemd/system/" + unit)) {
    return true;
  }
  logging::Alert({std::nullopt, "info",
                  T("Alertmanager is not installed: alerts are evaluated but not delivered; the package "
                    "prometheus-alertmanager delivers them")});
  return false;
}

TResult<> SetUpAlertmanager(platform::TPlatform& host, std::string& verb) {
  TRY(CheckFile(host, AlertmanagerCheck(), kConfig, kConfig));
  TRY_VALUE(const bool changed, TurnGossipOff(host));
  TUnitsDone enabled;
  TRY(MakeEnabled(host, kAlertmanagerUnit, enabled));
  // Debian's package starts it at installation, and with gossip on a host without a private
  // address it fails until systemd stops trying: a start now, whether systemd has given up or
  // is still trying again, would be refused as too frequent. Its count of starts goes first.
  if (RestartsInVain(host)) TRY(UnitAction(host, "reset-failed", kAlertmanagerUnit));
  // New arguments need a restart: a reload reads only the configuration file.
  return BringUp(host, kAlertmanagerUnit, changed, false, verb);
}

}  // namespace prometheus
