#include "src/prometheus/option_checks.h"

#include "platform/host_name.h"
#include "src/prometheus/scale_option_checks.h"
#include "src/refusal.h"
#include "utils/catalog.h"

namespace prometheus {

platform::TResult<TSettings> CheckOptions(const TOptions& options, Mode mode, platform::TDisk& disk) {
  TSettings settings;
  if (mode != Mode::Configure) return settings;
  TRY_VALUE(settings.Scan, CheckScanOptions(options, disk));
  TRY_VALUE(settings.Notify, CheckNotifyOptions(options, disk));
  if (settings.Notify) settings.Notify->HostName = platform::HostName();
  TRY(CheckScaleOptions(options, disk, settings));
  return settings;
}

platform::TResult<> CheckStatusOptions(const TOptions& options) {
  if (!ParsePort(options.Port)) return Refused(T("not a port from 1 to 65535"), "-p", options.Port);
  return {};
}

}  // namespace prometheus
