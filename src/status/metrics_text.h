#pragma once
// Samples out of a Prometheus text exposition (an exporter's /metrics page).
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace status {

struct TSample {
  std::string Name;
  std::map<std::string, std::string> Labels;
  double Value = 0;
};

// The samples whose metric name is in names, in page order, the first max of them. Comment
// lines, other metrics and lines that do not parse are passed over.
std::vector<TSample> ParseSamples(std::string_view text, const std::set<std::string>& names, size_t max = 25000);

}  // namespace status
