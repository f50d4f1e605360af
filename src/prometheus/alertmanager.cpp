#include "src/prometheus/alertmanager.h"

#include <sstream>
#include <vector>

#include "logging/logger.h"
#include "platform/services.h"
#include "src/prometheus/alertmanager_text.h"
#include "src/units.h"
#include "utils/catalog.h"
#include "utils/quote.h"
#include "utils/text.h"

namespace prometheus {

namespace {

constexpr char kConfig[] = "/etc/prometheus/alertmanager.yml";
constexpr char kDefaults[] = "/etc/default/prometheus-alertmanager";

bool Exists(platform::TDisk& disk, const std::string& path) {
  auto [st, err] = disk.Stat(path);
  return !err && st.Type != platform::Kind::Absent;
}

// Debian's Alertmanager will not start where the host has no private address unless gossip
// is off; one server on its own needs no cluster.
TStatus TurnGossipOff(platform::TPlatform& host, bool& changed) {
  changed = false;
  std::string text;
  if (Exists(host.Changes, kDefaults)) {
    TRY(ErrorCheck(host.Changes.Read(kDefaults, text), T("read file") + ": " + kDefaults, ExitCode::ReadFile));
  }
  std::string err;
  const auto next = WithoutGossip(text, err);
  if (!err.empty()) {
    logging::Alert({err, "warn", T("Alertmanager's cluster gossip is left as it is") + ": " + kDefaults});
  }
  if (!next) return std::nullopt;
  platform::TWriteOptions options;
  options.NewMode = 0644;
  TRY(ErrorCheck(host.Changes.Write(kDefaults, *next, options), T("making file") + ": " + kDefaults, ExitCode::WriteFile));
  logging::Alert({std::nullopt, "info",
                  T("Alertmanager's cluster gossip is turned off: a lone local Alertmanager needs none") + ": " +
                      kDefaults});
  changed = true;
  return std::nullopt;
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

TStatus SetUpAlertmanager(platform::TPlatform& host, std::string& verb) {
  if (host.Commands.Query("command -v amtool").first.empty()) {
    logging::Alert({std::nullopt, "warn", T("amtool is not installed: the Alertmanager configuration is not checked")});
  } else {
    auto [report, refused] = host.Commands.Query("amtool check-config " + utils::ShellQuote(kConfig) + " 2>&1");
    if (refused) {
      return TFailure{ExitCode::Command, T("amtool refused the Alertmanager configuration") + ": " + kConfig,
                      *refused, utils::NonEmptyLines(report)};
    }
  }
  bool changed = false;
  TRY(TurnGossipOff(host, changed));
  TUnitsDone enabled;
  TRY(MakeEnabled(host, kAlertmanagerUnit, enabled));
  // Debian's package starts it at installation, and with gossip on a host without a private
  // address it fails until systemd stops trying: a start now would be refused as too frequent.
  if (platform::ShowUnit(host.Commands, kAlertmanagerUnit, "ActiveState")["ActiveState"] == "failed") {
    TRY(UnitAction(host, "reset-failed", kAlertmanagerUnit));
  }
  // New arguments need a restart: a reload reads only the configuration file.
  return BringUp(host, kAlertmanagerUnit, changed, false, verb);
}

}  // namespace prometheus
