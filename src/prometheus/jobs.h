#pragma once
// Scrape jobs: one for every new, answering host that is not black-listed.
#include <string>
#include <vector>

#include "platform/platform.h"
#include "src/error_check.h"

namespace prometheus {

// Probes every new host and makes the configuration's next text: config with a job for each
// host that answered, in the order of hosts. next is config when no job is added.
TStatus AddScrapeJobs(const std::vector<std::string>& hosts, const std::string& port, platform::TPlatform& host,
                      const std::string& config, std::string& next);

}  // namespace prometheus
