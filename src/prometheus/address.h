#pragma once
// Where the Prometheus server on this host answers, for every question the program asks it: the
// reload confirmation and -status.
#include <string>

#include "platform/disk.h"

namespace prometheus {

// host:port of the server's web interface: the packaged default, 127.0.0.1:9090. The server's
// own --web.listen-address (its ARGS in /etc/default/prometheus) is to be read here from disk.
std::string ListenAddress(platform::TDisk& disk);

// The server's base URL, http://ListenAddress.
std::string PrometheusUrl(platform::TDisk& disk);

}  // namespace prometheus
