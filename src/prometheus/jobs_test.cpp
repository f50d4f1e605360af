#include "src/prometheus/jobs.h"

#include <gtest/gtest.h>

#include "testing/fake_http.h"
#include "testing/fake_probe.h"
#include "testing/memory_disk.h"
#include "testing/recording_commands.h"
#include "testing/results.h"

namespace prometheus {
namespace {

using Strings = std::vector<std::string>;

const std::string kBlack = "/etc/prometheus/black.list";
const std::string kConfig =
    "scrape_configs:\n"
    "  - job_name: \"node_5\"\n"
    "    static_configs:\n"
    "      - targets: [\"10.0.0.5:9100\"]\n";

std::string Job(const std::string& name, const std::string& target) {
  return "\n  - job_name: \"" + name + "\"\n    static_configs:\n      - targets: [\"" + target + "\"]\n";
}

struct TJobsHost {
  platform::TResult<> Add(const Strings& hosts) {
    TRY_VALUE(const TScrapeJobs jobs, AddScrapeJobs(hosts, 9100, host, kConfig));
    next = jobs.Next;
    counts = jobs.Counts;
    return {};
  }

  platform::TMemoryDisk disk;
  platform::TRecordingCommands commands;
  TFakeProbe probe{commands, disk};
  platform::TFakeHttp http;
  platform::TChangeSet changes{disk};
  platform::TPlatform host{changes, commands, http};
  std::string next;
  TJobCounts counts;
};

// Every new host is probed once, all in one curl; the jobs follow the scan's order whatever
// order the answers come in, and every host found is counted once under what became of it.
TEST(AddScrapeJobs, OneProbeForAllNewHostsAndJobsInScanOrder) {
  TJobsHost h;
  h.disk.Put(kBlack, "10.0.0.8\n");
  h.probe.Silent("10.0.0.9");
  h.probe.Reverse();
  // 12 and 9 come twice (overlapping targets); 5 is scraped already, 8 black-listed.
  ASSERT_TRUE(platform::Ok(h.Add({"10.0.0.12", "10.0.0.5", "10.0.0.8", "10.0.0.9", "10.0.0.7", "10.0.0.12", "10.0.0.9"})));
  EXPECT_EQ(h.probe.Probes(), (std::vector<Strings>{{"10.0.0.12:9100", "10.0.0.9:9100", "10.0.0.7:9100"}}));
  EXPECT_EQ(h.next, kConfig + Job("node_12", "10.0.0.12:9100") + Job("node_7", "10.0.0.7:9100"));
  EXPECT_EQ(SummaryLine("prometheus", h.counts.Items()),
            "prometheus: hosts found: 7, added: 2, already present: 2, black-listed: 1, not answering: 2");
}

// Without curl (or when it dies) no line comes: no host counts as answering.
TEST(AddScrapeJobs, ACurlThatWritesNoLineAddsNothing) {
  TJobsHost h;
  h.commands.On("curl --parallel", [](const platform::TCommand&) {
    return platform::TOutcome{"", "executable file not found in $PATH"};
  });
  ASSERT_TRUE(platform::Ok(h.Add({"10.0.0.7", "10.0.0.12"})));
  EXPECT_EQ(h.next, kConfig);
  EXPECT_EQ(SummaryLine("prometheus", h.counts.Items()),
            "prometheus: hosts found: 2, added: 0, already present: 0, black-listed: 0, not answering: 2");
}

// Nothing new: no probe runs, and the black list is not even read.
TEST(AddScrapeJobs, OnlyPresentHostsProbeNothing) {
  for (const Strings& hosts : {Strings{}, Strings{"10.0.0.5", "10.0.0.5"}}) {
    TJobsHost h;
    h.disk.Put(kBlack, "10.0.0.8\n");
    h.disk.Fail("read", kBlack);
    ASSERT_TRUE(platform::Ok(h.Add(hosts)));
    EXPECT_EQ(h.commands.Commands(), Strings{});
    EXPECT_EQ(h.next, kConfig);
    EXPECT_EQ(h.counts.Present, hosts.size());
  }
}

}  // namespace
}  // namespace prometheus
