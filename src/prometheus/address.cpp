#include "src/prometheus/address.h"

#include <re2/re2.h>

#include "platform/unit_start.h"
#include "src/prometheus/start_flags.h"

namespace prometheus {

namespace {

constexpr char kUnit[] = "prometheus";
constexpr char kDefault[] = "127.0.0.1:9090";

// Whether host (as a listen address writes it, IPv6 in brackets) is this host's loopback.
bool IsLoopbackHost(const std::string& host) {
  static const RE2 v4(R"(127\.[0-9]{1,3}\.[0-9]{1,3}\.[0-9]{1,3})");
  return host == "localhost" || host == "[::1]" || RE2::FullMatch(host, v4);
}

}  // namespace

std::string AddressToAsk(const std::vector<std::string>& listen, const std::string& fallback) {
  // Only what a host and port are written with: the address goes into URLs and into YAML.
  static const RE2 plain(R"([A-Za-z0-9._\[\]:-]*:[0-9]+)");
  std::string other;
  for (const std::string& address : listen) {
    // A listen address without a port makes the server fail at start: it stands for nothing.
    if (!RE2::FullMatch(address, plain)) continue;
    const size_t colon = address.rfind(':');
    const std::string host = address.substr(0, colon), port = address.substr(colon + 1);
    if (host.empty() || host == "0.0.0.0" || host == "[::]") return "127.0.0.1:" + port;
    if (IsLoopbackHost(host)) return address;
    if (other.empty()) other = address;
  }
  return other.empty() ? fallback : other;
}

std::string ListenAddress(platform::TDisk& disk, platform::TCommands& commands) {
  const auto start = platform::ReadUnitStart(disk, commands, kUnit);
  if (!start) return kDefault;
  return AddressToAsk(FlagValues(start->Argv, "--web.listen-address"), kDefault);
}

std::string PrometheusUrl(platform::TDisk& disk, platform::TCommands& commands) {
  return "http://" + ListenAddress(disk, commands);
}

}  // namespace prometheus
