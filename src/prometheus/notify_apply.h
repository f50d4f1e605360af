#pragma once
// Alertmanager's configuration for the tool's notifications, as a run changes it: planned and
// checked by amtool before anything is put in place, then put in place with the SMTP password's
// copy, and Alertmanager on it; taken back with the rest of the run. The package's unchanged
// example is replaced by the tool's own file and kept to be put back by -u p; a file of the
// administrator's gains the tool's receivers and routes and keeps every byte of its own.
#include <optional>
#include <string>

#include "platform/error.h"
#include "platform/platform.h"
#include "src/prometheus/alertmanager.h"
#include "src/prometheus/alertmanager_receivers.h"
#include "src/prometheus/alertmanager_site.h"
#include "src/prometheus/notify_options.h"
#include "src/staged_files.h"

namespace prometheus {

// The copy of the SMTP password that Alertmanager reads, beside its configuration.
inline constexpr char kPasswordFileName[] = "tavi-monitoring-smtp-password";

struct TNotifyPlan {
  bool Installed = false;  // Alertmanager is installed
  TAlertmanagerSite Site;
  std::string Previous;  // the configuration as the run found it
  std::string Next;      // as the run leaves it
  bool Changed = false;
  bool Heartbeat = false;  // the watchdog's route is in place once the run is done
  bool Secret = false;     // Next holds a bot token: the file is root:prometheus 0640
  std::optional<TOwnerBefore> GiveBack;  // unconfigure: the owner and mode before the token came
  std::string PasswordFile;
  std::optional<std::string> Password;  // the SMTP password to write there; nothing: none
  std::string Kept;                     // where the package's example is kept
  std::optional<std::string> Keep;      // configure: the example to keep there
  bool DropKept = false;                // unconfigure: the kept example is back in place
  bool Loaded = false;                  // put in place: a running Alertmanager was made to load it
};

// configure, where the run wires Alertmanager as am plans: nothing changes without notification
// settings (the watchdog's route is looked for); with them, the next text is staged in files and
// checked by amtool. A form of the file that cannot be extended as text is exit 9; -notify where
// Alertmanager is not installed or masked is exit 21. grafana: the home dashboard's link for the
// texts, "" without Grafana.
platform::TResult<TNotifyPlan> PlanNotifications(platform::TPlatform& host, TStagedFiles& files,
                                                 const TAlertmanagerPlan& am,
                                                 const std::optional<TNotifySettings>& settings,
                                                 const std::string& grafana);
// unconfigure: the tool's part taken out, or the package's example put back.
platform::TResult<TNotifyPlan> PlanNotificationsRemoval(platform::TPlatform& host, TStagedFiles& files);

// After every check: the files in place and a running Alertmanager on them; a failure puts the
// files back and Alertmanager on them again.
platform::TResult<> PutNotificationsInPlace(platform::TPlatform& host, TStagedFiles& files, TNotifyPlan& plan);

// After a later failure of the run, once its files are back: Alertmanager on the configuration
// as it was; what fails is added to failure.
void TakeBackNotifications(platform::TPlatform& host, const TNotifyPlan& plan, platform::TError& failure);

}  // namespace prometheus
