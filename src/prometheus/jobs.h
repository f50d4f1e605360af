#pragma once
// Scrape jobs: one for every new, answering host that is not black-listed.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "platform/error.h"
#include "src/summary.h"

namespace prometheus {

// What became of the hosts found, for the section's summary line.
struct TJobCounts {
  size_t Found = 0;
  size_t Added = 0;
  size_t Present = 0;  // scraped already, or added for an earlier mention of the same host
  size_t Listed = 0;
  size_t Silent = 0;  // no answer within a second
  TSummaryItems Items() const;
};

// The configuration's next text and what became of the hosts.
struct TScrapeJobs {
  std::string Next;
  TJobCounts Counts;
};

// Probes every new host and makes the configuration's next text: config with a job for each
// host that answered, in the order of hosts (the probes' order does not matter). Next is
// config when no job is added.
platform::TResult<TScrapeJobs> AddScrapeJobs(const std::vector<std::string>& hosts, uint16_t port, platform::TPlatform& host,
                                   const std::string& config);

}  // namespace prometheus
