#pragma once
// Scrape jobs: one for every new, answering host that is not black-listed.
#include <string>
#include <vector>

void AddScrapeJobs(const std::vector<std::string>& hosts, const std::string& port);
