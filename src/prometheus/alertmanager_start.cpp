#include "src/prometheus/alertmanager_start.h"

#include "src/prometheus/address.h"
#include "src/prometheus/start_flags.h"

namespace prometheus {

std::string TAlertmanagerStart::Address() const { return AddressToAsk(ListenAddresses, "127.0.0.1:9093"); }

std::string TAlertmanagerStart::Url() const { return "http://" + Address(); }

bool TAlertmanagerStart::GossipOff() const {
  const std::vector<std::string> listen = FlagValues(Unit.Argv, "--cluster.listen-address");
  return !listen.empty() && listen.back().empty();
}

TAlertmanagerStart AlertmanagerStartOf(platform::TUnitStart unit, const std::vector<std::string>& added) {
  TAlertmanagerStart start;
  start.Unit = std::move(unit);
  std::vector<std::string>& argv = start.Unit.Argv;
  argv.insert(argv.end(), added.begin(), added.end());
  const std::vector<std::string> config = FlagValues(argv, "--config.file");
  start.ConfigFile = config.empty() ? kAlertmanagerDefaultConfig : config.back();
  if (!start.ConfigFile.starts_with('/')) start.ConfigFile = "/" + start.ConfigFile;
  start.ListenAddresses = FlagValues(argv, "--web.listen-address");
  start.ClusterFlags = FlagsStartingWith(argv, "--cluster.");
  return start;
}

platform::TResult<TAlertmanagerStart> ReadAlertmanagerStart(platform::TDisk& disk, platform::TCommands& commands) {
  TRY_VALUE(platform::TUnitStart unit, platform::ReadUnitStart(disk, commands, kAlertmanagerUnit));
  return AlertmanagerStartOf(std::move(unit));
}

}  // namespace prometheus
