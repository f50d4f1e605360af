#pragma once
// Debian's Alertmanager as its unit starts it: the one place that tells which configuration file
// it loads, where it listens and what its start line says of clustering, read from the unit's
// effective start line with ARGS expanded as systemd expands them.
#include <string>
#include <vector>

#include "platform/commands.h"
#include "platform/disk.h"
#include "platform/error.h"
#include "platform/unit_start.h"

namespace prometheus {

inline constexpr const char* kAlertmanagerUnit = "prometheus-alertmanager";
// What the package's binary takes without flags.
inline constexpr const char* kAlertmanagerDefaultConfig = "/etc/prometheus/alertmanager.yml";

struct TAlertmanagerStart {
  platform::TUnitStart Unit;
  std::string ConfigFile;                    // --config.file, absolute (relative to "/")
  std::vector<std::string> ListenAddresses;  // every --web.listen-address, as given (repeatable)
  std::vector<std::string> ClusterFlags;     // every --cluster.* flag, as given

  // host:port where the program and Prometheus ask it (prometheus::AddressToAsk; the binary's
  // own :9093 where the line names none).
  std::string Address() const;
  // http://Address.
  std::string Url() const;
  // Whether the start line turns the cluster gossip off (--cluster.listen-address= empty).
  bool GossipOff() const;
};

// What unit's start line (with added, words ARGS is to gain, after its own) tells.
TAlertmanagerStart AlertmanagerStartOf(platform::TUnitStart unit, const std::vector<std::string>& added = {});

// Alertmanager's start as systemd would run it now.
platform::TResult<TAlertmanagerStart> ReadAlertmanagerStart(platform::TDisk& disk, platform::TCommands& commands);

}  // namespace prometheus
