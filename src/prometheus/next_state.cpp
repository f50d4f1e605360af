#include "src/prometheus/next_state.h"

#include "logging/logger.h"
#include "logging/progress.h"
#include "src/prometheus/alertmanager.h"
#include "src/prometheus/config_text.h"
#include "src/prometheus/default_config.h"
#include "src/prometheus/discovery.h"
#include "src/prometheus/paths.h"
#include "src/prometheus/probe.h"
#include "src/prometheus/targets_text.h"
#include "utils/catalog.h"
#include "utils/text.h"

namespace prometheus {

using platform::ErrorKind;
using platform::TResult;

namespace {

TResult<TPrevious> ReadIfThere(platform::TDisk& disk, const std::string& path) {
  return platform::ReadIfPresent(disk, path).As(ErrorKind::ReadFile, T("read file"), path);
}

TResult<std::vector<TTargetGroup>> ReadGroups(const TPrevious& text) {
  return TargetGroups(text.value_or("")).As(ErrorKind::ReadFile, T("read file"), kTargetsFile);
}

// What the configuration and the discovery file hold already.
TResult<TPresent> Present(const std::string& config, const std::vector<TTargetGroup>& groups) {
  TPresent present;
  TRY_VALUE(present.Targets, ScrapeTargets(config).As(ErrorKind::ReadFile, T("read file"), kPrometheusConfig));
  TRY_VALUE(present.Names, JobNames(config).As(ErrorKind::ReadFile, T("read file"), kPrometheusConfig));
  for (const TTargetGroup& group : groups) {
    for (const std::string& target : group.Targets) present.Targets.insert(TargetKey(target));
    if (const auto job = group.Labels.find("job"); job != group.Labels.end()) present.Names.insert(job->second);
  }
  return present;
}

// The groups of the static node jobs that move into the file, unless the file has their target.
std::vector<std::string> MovedEntries(const std::vector<TStaticNode>& moved, const std::vector<TTargetGroup>& groups) {
  std::set<std::string> inFile;
  for (const TTargetGroup& group : groups) {
    for (const std::string& target : group.Targets) inFile.insert(TargetKey(target));
  }
  std::vector<std::string> entries;
  for (const TStaticNode& job : moved) {
    logging::Alert({std::nullopt, "info", T("scrape job moved into the discovery file") + ": " + job.Name + " " + job.Target});
    if (inFile.insert(TargetKey(job.Target)).second) entries.push_back(GroupEntry(job.Name, job.Target));
  }
  return entries;
}

// The scan, each new host probed as soon as it is reported; the groups of the hosts that answered.
TResult<TNewGroups> FindNewNodes(const TScanPlan& scan, TPresent present, platform::TPlatform& host) {
  TProbes probes(host);
  TNewNodes nodes(std::move(present), scan.Port, host);
  const auto counts = [&probes] {
    return T("probing") + ": " + std::to_string(probes.Probed()) + "/" + std::to_string(probes.Added()) + ", " +
           T("answering") + ": " + std::to_string(probes.Answering());
  };
  const TScanWatch watch{
      .Found = [&](const std::string& address) { return nodes.Found(address, probes); },
      .Tick = [&] { return probes.Look(); },
      .Beside = [&] { return probes.Added() > 0 ? counts() : std::string(); },
  };
  TRY_VALUE(const std::vector<std::string> hosts, DiscoverNodes(scan, host, watch));
  {
    // The probes of the last hosts the scan reported, on a line of their own.
    logging::TProgress progress;
    const auto show = [&] { progress.Show(counts()); };
    if (probes.Probed() < probes.Added()) show();
    TRY(probes.Finish(show));
  }
  return nodes.Groups(hosts, probes);
}

// The run's Alertmanager joins alerting where the run wires it and no plain entry names its
// address yet.
TResult<std::string> NameAlertmanager(std::string config, const TAlertmanagerPlan& am) {
  if (!am.Wired) return config;
  const std::string address = am.Start.Address();
  TRY_VALUE(const bool named,
            NamesAlertmanager(config, address).As(ErrorKind::ReadFile, T("read file"), kPrometheusConfig));
  if (named) return config;
  return AddAlertmanager(config, address).As(ErrorKind::WriteFile, T("making file"), kPrometheusConfig);
}

// The configuration's blocks beyond the jobs: rules, Alertmanager, this server's shard and store.
TResult<> AddBlocks(const TSettings& settings, platform::TPlatform& host, TStagedFiles& files, TNext& next) {
  TRY_VALUE(next.Config, ListRuleFile(next.Config));
  TRY_VALUE(next.Alertmanager, PlanAlertmanager(host, files));
  TRY_VALUE(next.Config, NameAlertmanager(std::move(next.Config), next.Alertmanager));
  const auto making = [](TResult<std::string> text) {
    return std::move(text).As(ErrorKind::WriteFile, T("making file"), kPrometheusConfig);
  };
  if (settings.Shard) {
    TRY_VALUE(next.Config, making(WithShardLabel(next.Config, *settings.Shard)));
  }
  if (settings.RemoteWrite) {
    TRY_VALUE(std::string stored, making(WithRemoteWrite(next.Config, *settings.RemoteWrite)));
    next.StoreChanged = stored != next.Config;
    next.Config = std::move(stored);
    next.Store = settings.RemoteWrite;
  }
  return {};
}

}  // namespace

TResult<TNext> NextConfigured(const TSettings& settings, platform::TPlatform& host, TStagedFiles& files,
                              TJobCounts& counts) {
  TNext next;
  TRY_VALUE(next.Previous, ReadIfThere(host.Changes, kPrometheusConfig));
  if (!next.Previous) {
    return platform::Fail(platform::SysError(ErrorKind::ReadFile, "open", kPrometheusConfig, ENOENT)
                              .As(ErrorKind::ReadFile, T("read file"), kPrometheusConfig));
  }
  TRY_VALUE(next.TargetsBefore, ReadIfThere(host.Changes, kTargetsFile));
  TRY_VALUE(const std::vector<TTargetGroup> groups, ReadGroups(next.TargetsBefore));
  TRY_VALUE(TPresent present, Present(*next.Previous, groups));
  TRY_VALUE(TNodesConfig nodes,
            WithNodesJob(*next.Previous, settings.Shard).As(ErrorKind::WriteFile, T("making file"), kPrometheusConfig));
  TRY_VALUE(TNewGroups found, FindNewNodes(settings.Scan, std::move(present), host));
  counts = found.Counts;
  std::vector<std::string> entries = MovedEntries(nodes.Moved, groups);
  entries.insert(entries.end(), found.Entries.begin(), found.Entries.end());
  if (!entries.empty()) {
    TRY_VALUE(next.Targets, AppendGroups(next.TargetsBefore.value_or(""), entries)
                                .As(ErrorKind::WriteFile, T("making file"), kTargetsFile));
  } else {
    next.Targets = next.TargetsBefore;
  }
  next.Config = std::move(nodes.Text);
  TRY(AddBlocks(settings, host, files, next));
  return next;
}

TResult<TNext> NextUnconfigured(platform::TPlatform& host) {
  TNext next;
  TRY_VALUE(next.Previous, ReadIfThere(host.Changes, kPrometheusConfig));
  next.Config = DefaultConfig() + "\n";
  TRY_VALUE(next.TargetsBefore, ReadIfThere(host.Changes, kTargetsFile));
  if (next.TargetsBefore) {
    TRY_VALUE(std::string left,
              RemoveToolGroups(*next.TargetsBefore).As(ErrorKind::WriteFile, T("making file"), kTargetsFile));
    // The administrator's own groups, comments or not, keep the file.
    if (!utils::TrimUnicodeSpace(left).empty()) next.Targets = std::move(left);
  }
  return next;
}

}  // namespace prometheus
