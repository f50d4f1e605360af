#include "src/prometheus/jobs.h"

#include <unordered_map>

#include "logging/logger.h"
#include "src/prometheus/config_text.h"
#include "src/prometheus/paths.h"
#include "src/prometheus/probe.h"
#include "src/prometheus/probe_text.h"
#include "utils/catalog.h"

namespace prometheus {

using platform::ErrorKind;
using platform::TResult;

namespace {

// The black list, read when the first host that is not present needs it: a run that finds
// only present hosts does not depend on it.
class TBlackList {
 public:
  explicit TBlackList(platform::TDisk& disk) : disk_(disk) {}

  TResult<bool> Holds(const std::string& address) {
    if (!read_) {
      TRY_VALUE(const std::optional<std::string> text,
                platform::ReadIfPresent(disk_, kBlackList).As(ErrorKind::ReadFile, T("read file"), kBlackList));
      text_ = text.value_or("");
      read_ = true;
    }
    return !text_.empty() && BlackListed(text_, address);
  }

 private:
  platform::TDisk& disk_;
  bool read_ = false;
  std::string text_;
};

enum class Verdict { Present, Listed, Probed };

}  // namespace

TSummaryItems TJobCounts::Items() const {
  return {{T("hosts found"), std::to_string(Found)},         {T("added"), std::to_string(Added)},
          {T("already present"), std::to_string(Present)},   {T("black-listed"), std::to_string(Listed)},
          {T("not answering"), std::to_string(Silent)}};
}

TResult<TScrapeJobs> AddScrapeJobs(const std::vector<std::string>& hosts, uint16_t port, platform::TPlatform& host,
                                   const std::string& config) {
  // Written as a number: 09100 on the command line is port 9100.
  const std::string portText = std::to_string(port);
  // What the file holds, plus what this run adds.
  TRY_VALUE(std::set<std::string> present,
            ScrapeTargets(config).As(ErrorKind::ReadFile, T("read file"), kPrometheusConfig));
  TRY_VALUE(std::set<std::string> taken, JobNames(config).As(ErrorKind::ReadFile, T("read file"), kPrometheusConfig));

  // Every new host is probed once, all at once; the jobs then follow the order of hosts.
  TBlackList blackList(host.Changes);
  std::vector<Verdict> verdicts(hosts.size(), Verdict::Probed);
  std::vector<std::string> probed;
  std::unordered_map<std::string, size_t> probeOf;  // target -> its place in probed
  for (size_t i = 0; i < hosts.size(); ++i) {
    const std::string target = hosts[i] + ":" + portText;
    if (present.count(target)) {
      verdicts[i] = Verdict::Present;
      continue;
    }
    TRY_VALUE(const bool listed, blackList.Holds(hosts[i]));
    if (listed) {
      verdicts[i] = Verdict::Listed;
      continue;
    }
    if (probeOf.emplace(target, probed.size()).second) probed.push_back(target);
  }
  TRY_VALUE(const std::vector<TVerdict> answers, ProbeTargets(probed, host));

  TScrapeJobs jobs{.Next = config, .Counts = TJobCounts{.Found = hosts.size()}};
  TJobCounts& counts = jobs.Counts;
  std::vector<std::string> entries;
  for (size_t i = 0; i < hosts.size(); ++i) {
    const std::string& address = hosts[i];
    const std::string target = address + ":" + portText;
    if (verdicts[i] == Verdict::Listed) {
      ++counts.Listed;
      logging::Alert({std::nullopt, "debug", Tf("skip IP: %s", address)});
    } else if (present.count(target)) {
      ++counts.Present;
      logging::Alert({std::nullopt, "debug", T("already exist") + ": " + address});
    } else if (const TVerdict& answered = answers[probeOf.at(target)]; !answered) {
      ++counts.Silent;
      logging::Alert({answered.error().Why, "debug", T("exec curl") + " ip: " + target});
    } else {
      const std::string name = JobNameFor(address, taken);
      logging::Alert({std::nullopt, "info", T("new scrape job") + ": " + name + " " + target});
      entries.push_back(JobEntry(name, target));
      present.insert(target);
      taken.insert(name);
      ++counts.Added;
    }
  }
  if (entries.empty()) return jobs;
  TRY_VALUE(jobs.Next, InsertJobEntries(config, entries).As(ErrorKind::WriteFile, T("making file"), kPrometheusConfig));
  return jobs;
}

}  // namespace prometheus
