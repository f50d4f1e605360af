#include "src/units.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <ctime>
#include <string>
#include <vector>

#include "testing/fake_host.h"
#include "testing/memory_disk.h"
#include "testing/recording_commands.h"
#include "src/exit_codes.h"
#include "testing/results.h"

namespace {
using platform::FailureText;
using platform::Ok;

using Strings = std::vector<std::string>;
using platform::TFakeSystemd;

using THost = platform::TFakeHost;

TEST(FindUnit, TheFirstInstalledOfTheListOrNone) {
  THost h;
  h.disk.Put("/lib/systemd/system/b.service", "[Service]\n");
  h.disk.Put("/lib/systemd/system/c.service", "[Service]\n");
  const platform::TResult<std::string> found = FindUnit(h.host, "/lib/systemd/system", {"a.service", "c.service", "b.service"});
  ASSERT_TRUE(found.has_value());
  EXPECT_EQ(*found, "c.service");

  const platform::TResult<std::string> none = FindUnit(h.host, "/lib/systemd/system", {"a.service", "d.service"});
  ASSERT_FALSE(none.has_value());
  EXPECT_EQ(ExitCodeOf(none.error().Kind), ExitCode::Command);
  EXPECT_EQ(none.error().Message(), "no unit installed: a.service, d.service");
  EXPECT_EQ(none.error().Why, "/lib/systemd/system: not found");
}

// Where systemd runs, a unit's failure carries its journal lines from the moment of the action
// on, whether the action itself failed or the unit did not come up after it.
TEST(BringUp, AFailureCarriesTheUnitsJournalSinceTheAction) {
  struct Case {
    const char* name;
    bool actionFails;
    bool booted;
    std::string message;
  };
  const Case cases[] = {
      {"start fails", true, true, "exec: systemctl start x.service"},
      {"unit fails", false, true, "x.service did not come up (systemctl start)"},
      {"no systemd", false, false, "x.service did not come up (systemctl start)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    THost h;
    h.systemd.Add("x.service", true, false);
    h.systemd.Break("x.service", TFakeSystemd::Breakage::Fails);
    if (c.actionFails) h.systemd.FailAction("start", "x.service");
    // A file of that name is no sign of a running systemd.
    if (c.booted) {
      h.disk.PutDir("/run/systemd/system");
    } else {
      h.disk.Put("/run/systemd/system", "");
    }
    h.systemd.Journal("x.service", {"x[1]: cannot bind", "systemd[1]: x.service: Failed"});
    std::string verb;
    const long from = static_cast<long>(std::time(nullptr));
    const platform::TResult<> status = BringUp(h.host, "x.service", false, false, verb);
    const long to = static_cast<long>(std::time(nullptr));
    ASSERT_FALSE(status);
    EXPECT_EQ(verb, "start");
    EXPECT_EQ(ExitCodeOf(status.error().Kind), ExitCode::Command);
    EXPECT_EQ(status.error().Message(), c.message);
    const Strings journal = {"x[1]: cannot bind", "systemd[1]: x.service: Failed"};
    EXPECT_EQ(status.error().Details, c.booted ? journal : Strings{});
    const std::string last = h.commands.Commands().back();
    if (!c.booted) {
      EXPECT_FALSE(last.starts_with("journalctl")) << last;
      continue;
    }
    long since = 0;
    ASSERT_EQ(std::sscanf(last.c_str(), "journalctl -u x.service --since @%ld --no-pager --quiet --output short", &since),
              1)
        << last;
    EXPECT_GE(since, from);
    EXPECT_LE(since, to);
  }
}

// A unit in a restart loop repeats its failure: the first lines since the action tell why.
TEST(BringUp, KeepsTheFirstTenJournalLines) {
  THost h;
  h.systemd.Add("x.service", true, false);
  h.systemd.Break("x.service", TFakeSystemd::Breakage::Fails);
  h.disk.PutDir("/run/systemd/system");
  Strings journal;
  for (int i = 1; i <= 14; ++i) journal.push_back("line " + std::to_string(i));
  h.systemd.Journal("x.service", journal);
  std::string verb;
  const platform::TResult<> status = BringUp(h.host, "x.service", false, false, verb);
  ASSERT_FALSE(status);
  EXPECT_EQ(status.error().Details, Strings(journal.begin(), journal.begin() + 10));
}

}  // namespace
