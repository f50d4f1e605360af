#pragma once
// Scrape jobs: one for every new, answering host that is not black-listed.
#include <string>
#include <vector>

#include "platform/platform.h"
#include "src/error_check.h"

namespace prometheus {

TStatus AddScrapeJobs(const std::vector<std::string>& hosts, const std::string& port, platform::TPlatform& host);

}  // namespace prometheus
