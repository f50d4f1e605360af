#include "src/prometheus/alertmanager_site.h"

namespace prometheus {

TAlertmanagerSite DefaultAlertmanagerSite() { return {"/etc/prometheus/alertmanager.yml", "http://127.0.0.1:9093"}; }

platform::TResult<TAlertmanagerSite> FindAlertmanager(platform::TDisk&, platform::TCommands&) {
  return DefaultAlertmanagerSite();
}

}  // namespace prometheus
