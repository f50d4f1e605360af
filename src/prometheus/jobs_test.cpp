#include "src/prometheus/jobs.h"

#include <gtest/gtest.h>

#include "testing/fake_http.h"
#include "testing/fake_probe.h"
#include "testing/memory_disk.h"
#include "testing/recording_commands.h"
#include "testing/results.h"
#include "src/prometheus/targets_text.h"
#include "src/summary.h"

namespace prometheus {
namespace {

using Strings = std::vector<std::string>;

const std::string kBlack = "/etc/prometheus/black.list";

struct TJobsHost {
  // The hosts as the scan reports them; with look, the probes are looked at after each one, as
  // the ticks of a running scan do.
  platform::TResult<> Add(const Strings& hosts, bool look = false) {
    TProbes probes(host);
    TNewNodes nodes(TPresent{{"10.0.0.5:9100"}, {"node_5"}}, 9100, host);
    for (const std::string& address : hosts) {
      TRY(nodes.Found(address, probes));
      if (look) TRY(probes.Look());
    }
    TRY(probes.Finish([] {}));
    const TNewGroups groups = nodes.Groups(hosts, probes);
    entries = groups.Entries;
    counts = groups.Counts;
    return {};
  }

  platform::TMemoryDisk disk;
  platform::TRecordingCommands commands;
  TFakeProbe probe{commands, disk};
  platform::TFakeHttp http;
  platform::TChangeSet changes{disk};
  platform::TPlatform host{changes, commands, http};
  Strings entries;
  TJobCounts counts;
};

// Every new host is probed once; the groups follow the scan's order whatever order the answers
// come in, a name taken goes to the whole address, and every host found is counted once under
// what became of it.
TEST(NewNodes, EachNewHostProbedOnceAndGroupsInScanOrder) {
  TJobsHost h;
  h.disk.Put(kBlack, "10.0.0.8\n");
  h.probe.Silent("10.0.0.9");
  h.probe.Reverse();
  // 12 and 9 come twice (overlapping targets); 5 is scraped already, 8 black-listed.
  ASSERT_TRUE(platform::Ok(
      h.Add({"10.0.0.12", "10.0.0.5", "10.0.0.8", "10.0.0.9", "10.0.1.5", "10.0.0.7", "10.0.0.12", "10.0.0.9"})));
  EXPECT_EQ(h.probe.Probes(), (std::vector<Strings>{{"10.0.0.12:9100", "10.0.0.9:9100", "10.0.1.5:9100", "10.0.0.7:9100"}}));
  EXPECT_EQ(h.entries, (Strings{GroupEntry("node_12", "10.0.0.12:9100"), GroupEntry("node_10_0_1_5", "10.0.1.5:9100"),
                                GroupEntry("node_7", "10.0.0.7:9100")}));
  EXPECT_EQ(SummaryLine("prometheus", h.counts.Items()),
            "prometheus: hosts found: 8, added: 3, already present: 2, black-listed: 1, not answering: 2");
}

// While the scan runs, each curl takes the hosts reported while the one before it ran: one at a
// time here, where a curl ends as soon as it is started.
TEST(NewNodes, ProbesBesideTheScanTakeWhatCameMeanwhile) {
  TJobsHost h;
  ASSERT_TRUE(platform::Ok(h.Add({"10.0.0.7", "10.0.0.5", "10.0.0.12"}, true)));
  EXPECT_EQ(h.probe.Probes(), (std::vector<Strings>{{"10.0.0.7:9100"}, {"10.0.0.12:9100"}}));
  EXPECT_EQ(h.entries, (Strings{GroupEntry("node_7", "10.0.0.7:9100"), GroupEntry("node_12", "10.0.0.12:9100")}));
}

// Without curl (or when it dies) no line comes: no host counts as answering.
TEST(NewNodes, ACurlThatWritesNoLineAddsNothing) {
  TJobsHost h;
  h.commands.On("curl --parallel", [](const platform::TCommand&) {
    return platform::TOutcome{"", "executable file not found in $PATH"};
  });
  ASSERT_TRUE(platform::Ok(h.Add({"10.0.0.7", "10.0.0.12"})));
  EXPECT_TRUE(h.entries.empty());
  EXPECT_EQ(SummaryLine("prometheus", h.counts.Items()),
            "prometheus: hosts found: 2, added: 0, already present: 0, black-listed: 0, not answering: 2");
}

// Nothing new: no probe runs, and the black list is not even read.
TEST(NewNodes, OnlyPresentHostsProbeNothing) {
  for (const Strings& hosts : {Strings{}, Strings{"10.0.0.5", "10.0.0.5"}}) {
    TJobsHost h;
    h.disk.Put(kBlack, "10.0.0.8\n");
    h.disk.Fail("read", kBlack);
    ASSERT_TRUE(platform::Ok(h.Add(hosts)));
    EXPECT_EQ(h.commands.Commands(), Strings{});
    EXPECT_TRUE(h.entries.empty());
    EXPECT_EQ(h.counts.Present, hosts.size());
  }
}

// A black list that cannot be read ends the run as soon as a new host needs it.
TEST(NewNodes, AnUnreadableBlackListIsAFailure) {
  TJobsHost h;
  h.disk.Put(kBlack, "10.0.0.8\n");
  h.disk.Fail("read", kBlack);
  const auto added = h.Add({"10.0.0.5", "10.0.0.7"});
  ASSERT_FALSE(added);
  EXPECT_EQ(added.error().Message(), "read file: " + kBlack);
}

}  // namespace
}  // namespace prometheus
