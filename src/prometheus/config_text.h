#pragma once
// Reading and extending the Prometheus configuration as text, so that every byte the
// administrator wrote (comments, layout, other blocks) stays as it was.
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "utils/error.h"

namespace prometheus {

// One scrape job as it is added: name and "address:port" target.
std::string JobEntry(const std::string& name, const std::string& target);

// Hosts (the part before ":port") of every static target listed under scrape_configs.
std::pair<std::set<std::string>, utils::Error> ScrapeTargetHosts(const std::string& config);

// Every job_name value in the configuration.
std::pair<std::set<std::string>, utils::Error> JobNames(const std::string& config);

// InsertJobEntry for each entry in turn.
std::string InsertJobEntries(const std::string& config, const std::vector<std::string>& entries, utils::Error& err);

// The whole new file text with entry placed as the last item of scrape_configs, followed
// by the newline a file writer adds. A file without scrape_configs gets the block at its end.
// Sets err (and returns config unchanged) when scrape_configs holds a value that is not a
// block list, where no item can be added without rewriting the administrator's text.
std::string InsertJobEntry(const std::string& config, const std::string& entry, utils::Error& err);

}  // namespace prometheus
