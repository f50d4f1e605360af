#include "src/prometheus/jobs.h"

#include <unordered_map>

#include "logging/logger.h"
#include "src/prometheus/config_text.h"
#include "src/prometheus/paths.h"
#include "src/prometheus/probe.h"
#include "src/prometheus/probe_text.h"
#include "utils/catalog.h"

namespace prometheus {

namespace {

// The black list, read when the first host that is not present needs it: a run that finds
// only present hosts does not depend on it.
class TBlackList {
 public:
  explicit TBlackList(platform::TDisk& disk) : disk_(disk) {}

  TStatus Holds(const std::string& address, bool& listed) {
    if (!read_) {
      auto [st, statErr] = disk_.Stat(kBlackList);
      if (!statErr && st.Type != platform::Kind::Absent) {
        TRY(ErrorCheck(disk_.Read(kBlackList, text_), T("read file") + ": " + kBlackList, ExitCode::ReadFile));
      }
      read_ = true;
    }
    listed = !text_.empty() && BlackListed(text_, address);
    return std::nullopt;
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
  auto [present, hostsErr] = ScrapeTargets(config);
  auto [taken, namesErr] = JobNames(config);
  if (!hostsErr) hostsErr = namesErr;
  TRY(ErrorCheck(hostsErr, T("read file") + ": " + kPrometheusConfig, ExitCode::ReadFile));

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
    bool listed = false;
    TRY(blackList.Holds(hosts[i], listed));
    if (listed) {
      verdicts[i] = Verdict::Listed;
      continue;
    }
    if (probeOf.emplace(target, probed.size()).second) probed.push_back(target);
  }
  TRY_VALUE(const std::vector<utils::Error> answers, ProbeTargets(probed, host));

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
    } else if (const utils::Error& err = answers[probeOf.at(target)]) {
      ++counts.Silent;
      logging::Alert({err, "debug", T("exec curl") + " ip: " + target});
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
  utils::Error err;
  jobs.Next = InsertJobEntries(config, entries, err);
  TRY(ErrorCheck(err, T("making file") + ": " + kPrometheusConfig, ExitCode::WriteFile));
  return jobs;
}

}  // namespace prometheus
