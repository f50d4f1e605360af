#pragma once
// The hosts a run adds: one target group in the discovery file for every new, answering host
// that is not black-listed, its job named as the static jobs were (node_N), so that every series
// keeps its job name.
#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "platform/error.h"
#include "platform/platform.h"
#include "src/prometheus/probe.h"
#include "src/summary.h"

namespace prometheus {

// What became of the hosts found, for the section's summary line. A host goes into the file
// however the servers share the hosts: with shards it counts as added on every server, the one
// whose share it is scrapes it.
struct TJobCounts {
  size_t Found = 0;
  size_t Added = 0;
  size_t Present = 0;  // scraped already, or added for an earlier mention of the same host
  size_t Listed = 0;
  size_t Silent = 0;  // no answer within a second
  TSummaryItems Items() const;
};

// What the configuration and the discovery file hold already.
struct TPresent {
  std::set<std::string> Targets;  // every static target and every target of the file (TargetKey)
  std::set<std::string> Names;    // every job name, and every job the file's groups name
};

// The file's new groups and what became of the hosts.
struct TNewGroups {
  std::vector<std::string> Entries;  // as GroupEntry makes them, in the order of hosts
  TJobCounts Counts;
};

// The hosts of one run: each one the scan reports is probed at once unless it is present or
// black-listed; once all probes are in, the groups follow the order of hosts (the probes' order
// does not matter).
class TNewNodes {
 public:
  TNewNodes(TPresent present, uint16_t port, platform::TPlatform& host)
      : present_(std::move(present)), port_(std::to_string(port)), host_(host) {}

  // A host the scan reported. The black list is read when the first host that is not present
  // needs it: a run that finds only present hosts does not depend on it.
  platform::TResult<> Found(const std::string& address, TProbes& probes);
  // The groups of every host that answered, the hosts in the order found.
  TNewGroups Groups(const std::vector<std::string>& hosts, const TProbes& probes);

 private:
  TPresent present_;
  std::string port_;  // written as a number: 09100 on the command line is port 9100
  platform::TPlatform& host_;
  std::set<std::string> listed_;
  std::optional<std::string> blackList_;
};

}  // namespace prometheus
