#pragma once
// The text side of probing nodes and naming their jobs.
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "platform/command.h"

namespace prometheus {

// True when address stands in the black list text as a whole address, not as part of a
// longer one (a listed 192.168.1.10 does not cover 192.168.1.1).
bool BlackListed(const std::string& blackList, const std::string& address);

// The metrics page of a scrape target ("10.0.0.5:9100").
std::string MetricsUrl(const std::string& target);

// curl's settings file that asks for every URL and throws each answer away.
std::string ProbeList(const std::vector<std::string>& urls);

namespace curl {
// The one curl that asks for every URL of the list file at once, each within one second, and
// writes a line per URL as it ends: the transfer's exit code and the URL.
platform::TCommand Probe(const std::string& listFile);
}  // namespace curl

// One such line.
struct TProbeAnswer {
  int ExitCode = 0;  // 0: the page came, whatever its HTTP status
  std::string Url;
};
std::optional<TProbeAnswer> ProbeAnswer(std::string_view line);

// "node_" + the address's last number, unless a job of that name is taken; then a name
// made of the whole address ("node_10_0_1_5"), with a counter if even that is taken.
std::string JobNameFor(const std::string& address, const std::set<std::string>& taken);

}  // namespace prometheus
