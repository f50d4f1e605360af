#include "src/prometheus/address.h"

namespace prometheus {

std::string ListenAddress(platform::TDisk& /*disk*/) { return "127.0.0.1:9090"; }

std::string PrometheusUrl(platform::TDisk& disk) { return "http://" + ListenAddress(disk); }

}  // namespace prometheus
