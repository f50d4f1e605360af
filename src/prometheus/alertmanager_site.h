#pragma once
// Where Debian's Alertmanager reads its configuration and where it answers, for the tool's
// notifications, as its effective start line says (src/prometheus/alertmanager_start.h).
#include <string>

#include "platform/commands.h"
#include "platform/disk.h"
#include "platform/error.h"

namespace prometheus {

struct TAlertmanagerSite {
  std::string ConfigFile;  // the file it loads
  std::string Url;         // http://HOST:PORT where it answers on this host
};

// Whether Debian's Alertmanager is installed: its unit file is there.
bool AlertmanagerUnitInstalled(platform::TDisk& disk);

TAlertmanagerSite DefaultAlertmanagerSite();
struct TAlertmanagerStart;
// As start runs it.
TAlertmanagerSite SiteOf(const TAlertmanagerStart& start);
// As it starts now.
platform::TResult<TAlertmanagerSite> FindAlertmanager(platform::TDisk& disk, platform::TCommands& commands);

}  // namespace prometheus
