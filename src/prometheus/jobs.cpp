#include "src/prometheus/jobs.h"

#include "logging/logger.h"
#include "src/prometheus/paths.h"
#include "src/prometheus/probe_text.h"
#include "src/prometheus/targets_text.h"
#include "utils/catalog.h"

namespace prometheus {

using platform::ErrorKind;
using platform::TResult;

TSummaryItems TJobCounts::Items() const {
  return {{T("hosts found"), std::to_string(Found)},         {T("added"), std::to_string(Added)},
          {T("already present"), std::to_string(Present)},   {T("black-listed"), std::to_string(Listed)},
          {T("not answering"), std::to_string(Silent)}};
}

TResult<> TNewNodes::Found(const std::string& address, TProbes& probes) {
  const std::string target = address + ":" + port_;
  if (present_.Targets.count(target) || listed_.count(address)) return {};
  if (!blackList_) {
    TRY_VALUE(const std::optional<std::string> text,
              platform::ReadIfPresent(host_.Changes, kBlackList).As(ErrorKind::ReadFile, T("read file"), kBlackList));
    blackList_ = text.value_or("");
  }
  if (!blackList_->empty() && BlackListed(*blackList_, address)) {
    listed_.insert(address);
    return {};
  }
  probes.Add(target);
  return {};
}

TNewGroups TNewNodes::Groups(const std::vector<std::string>& hosts, const TProbes& probes) {
  TNewGroups groups{.Entries = {}, .Counts = TJobCounts{.Found = hosts.size()}};
  TJobCounts& counts = groups.Counts;
  std::set<std::string>& present = present_.Targets;
  for (const std::string& address : hosts) {
    const std::string target = address + ":" + port_;
    if (listed_.count(address)) {
      ++counts.Listed;
      logging::Alert({std::nullopt, "debug", Tf("skip IP: %s", address)});
    } else if (present.count(target)) {
      ++counts.Present;
      logging::Alert({std::nullopt, "debug", T("already exist") + ": " + address});
    } else if (const TVerdict& answered = probes.Of(target); !answered) {
      ++counts.Silent;
      logging::Alert({answered.error().Why, "debug", T("exec curl") + " ip: " + target});
    } else {
      const std::string name = JobNameFor(address, present_.Names);
      logging::Alert({std::nullopt, "info", T("new scrape job") + ": " + name + " " + target});
      groups.Entries.push_back(GroupEntry(name, target));
      present.insert(target);
      present_.Names.insert(name);
      ++counts.Added;
    }
  }
  return groups;
}

}  // namespace prometheus
