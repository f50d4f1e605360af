#include "src/prometheus/alertmanager_site.h"

#include "src/prometheus/alertmanager_start.h"

namespace prometheus {

bool AlertmanagerUnitInstalled(platform::TDisk& disk) {
  for (const char* dir : {"/lib/systemd/system/", "/etc/systemd/system/"}) {
    const auto st = disk.Stat(std::string(dir) + "prometheus-alertmanager.service");
    if (st && st->Type != platform::Kind::Absent) return true;
  }
  return false;
}

TAlertmanagerSite DefaultAlertmanagerSite() { return {"/etc/prometheus/alertmanager.yml", "http://127.0.0.1:9093"}; }

TAlertmanagerSite SiteOf(const TAlertmanagerStart& start) { return {start.ConfigFile, start.Url()}; }

platform::TResult<TAlertmanagerSite> FindAlertmanager(platform::TDisk& disk, platform::TCommands& commands) {
  TRY_VALUE(const TAlertmanagerStart start, ReadAlertmanagerStart(disk, commands));
  return SiteOf(start);
}

}  // namespace prometheus
