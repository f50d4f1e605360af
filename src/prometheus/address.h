#pragma once
// Where the Prometheus server and Alertmanager on this host answer, for every question the
// program asks them (the reload confirmation, Alertmanager's readiness, -status) and for the
// Alertmanager entry of Prometheus's configuration: read from their own start lines.
#include <string>
#include <vector>

#include "platform/commands.h"
#include "platform/disk.h"

namespace prometheus {

// host:port to ask a server that listens on listen (its --web.listen-address values, in order):
// the first on loopback or on every address (":9090", "0.0.0.0:9090" and "[::]:9090" are asked
// on 127.0.0.1), else the first of this host's other addresses; fallback where none is usable
// (no port, or anything but a host and a port: the address goes into URLs and YAML).
std::string AddressToAsk(const std::vector<std::string>& listen, const std::string& fallback);

// host:port of the server's web interface as its unit starts it (--web.listen-address, on the
// start line or in the ARGS of its environment file); the packaged default, 127.0.0.1:9090,
// where it names none or systemd cannot tell.
std::string ListenAddress(platform::TDisk& disk, platform::TCommands& commands);

// The server's base URL, http://ListenAddress.
std::string PrometheusUrl(platform::TDisk& disk, platform::TCommands& commands);

}  // namespace prometheus
