#pragma once
// Where the section looks for nodes: the scan targets and the exporters' port, from -n or the
// -f file and -p, every one checked before any section starts.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/disk.h"
#include "platform/error.h"
#include "src/prometheus/options.h"

namespace prometheus {

// The scan targets, checked, in order, and the port of the node exporters.
struct TScanPlan {
  std::vector<std::string> Targets;
  uint16_t Port = 9100;
};

// Whether text can be handed to nmap as one target: an IPv4 address or network (10.0.0.0/24), an
// octet range (10.0.0-3.1,5 or 10.0.0.*) or a host name, optionally with a /prefix. Nothing that
// starts with "-", which nmap would take as an option.
bool IsScanTarget(const std::string& text);
// A port from 1 to 65535 as a number: digits only, leading zeros allowed (09100 is 9100).
std::optional<uint16_t> ParsePort(const std::string& text);

// The scan targets (-n, or each line of the -f file that is neither blank nor a "#" comment)
// and the port (-p), every one valid; disk reads the -f file, once, so that a pipe
// (-f /dev/stdin) works too.
platform::TResult<TScanPlan> CheckScanOptions(const TOptions& options, platform::TDisk& disk);

}  // namespace prometheus
