#include "platform/unit_start.h"

#include <gtest/gtest.h>

#include "testing/fixture.h"
#include "testing/memory_disk.h"
#include "testing/recording_commands.h"
#include "testing/results.h"

namespace platform {
namespace {

using Strings = std::vector<std::string>;

// What systemctl show printed on a booted Debian 12 for Alertmanager's unit.
std::string Shown(const std::string& name) { return Fixture("systemd/" + name); }

const std::string kUnit = "prometheus-alertmanager";
const std::string kDefaults = "/etc/default/prometheus-alertmanager";
const std::string kDropIn = "/etc/systemd/system/prometheus-alertmanager.service.d/override.conf";
const std::string kShow = "systemctl show -p LoadState,FragmentPath,DropInPaths,EnvironmentFiles,ExecStart " + kUnit;

struct THost {
  void Shows(const std::string& text) {
    commands.On(kShow, [text](const TCommand&) { return TOutcome{text}; });
  }
  TResult<TUnitStart> Read() { return ReadUnitStart(disk, commands, kUnit); }
  TMemoryDisk disk;
  TRecordingCommands commands;
};

// systemctl shows "$ARGS" as it stands in the unit: the process gets the words of the
// environment file's ARGS there, as systemd splits them.
TEST(UnitStart, ArgsFromTheEnvironmentFileAreExpandedWhereTheLinePassesThem) {
  THost h;
  h.Shows(Shown("show-several-running.txt"));
  h.disk.Put(kDefaults, "ARGS=\"--cluster.listen-address= --web.listen-address=127.0.0.1:9093\"  # not a comment\n");
  const auto start = h.Read();
  ASSERT_TRUE(Ok(start));
  EXPECT_EQ(start->LoadState, "loaded");
  EXPECT_EQ(start->Line, (Strings{"/usr/bin/prometheus-alertmanager", "$ARGS"}));
  EXPECT_EQ(start->Argv, (Strings{"/usr/bin/prometheus-alertmanager", "--cluster.listen-address=",
                                  "--web.listen-address=127.0.0.1:9093#", "not", "a", "comment"}));
  EXPECT_TRUE(start->PassesWords("ARGS"));
  EXPECT_EQ(start->AssignedIn.at("ARGS"), kDefaults);
  EXPECT_EQ(start->LineFile, "/lib/systemd/system/prometheus-alertmanager.service");
  EXPECT_FALSE(start->Masked());
}

TEST(UnitStart, ADropInThatSetsTheLineIsWhereItIsWritten) {
  for (const char* shown : {"show-dropin-with-ARGS.txt", "show-dropin-without-ARGS.txt"}) {
    SCOPED_TRACE(shown);
    THost h;
    h.Shows(Shown(shown) + "EnvironmentFiles=" + kDefaults + " (ignore_errors=no)\n");
    h.disk.Put(kDefaults, "ARGS=\"--log.level=debug\"\n");
    h.disk.Put(kDropIn, "[Service]\nExecStart=\nExecStart=/usr/bin/prometheus-alertmanager --cluster.listen-address=\n");
    const auto start = h.Read();
    ASSERT_TRUE(Ok(start));
    EXPECT_EQ(start->DropIns, Strings{kDropIn});
    EXPECT_EQ(start->LineFile, kDropIn);
    EXPECT_EQ(start->PassesWords("ARGS"), std::string(shown) == "show-dropin-with-ARGS.txt");
    EXPECT_EQ(start->Argv.at(1), "--cluster.listen-address=");
  }
}

// "${ARGS}" is one argument whatever it holds, "$$" one dollar; a later file wins.
TEST(UnitStart, BracesStayOneWordAndTheLastFileWins) {
  THost h;
  h.Shows(Shown("show-dropin-quoted.txt") + "EnvironmentFiles=" + kDefaults +
          " (ignore_errors=no)\nEnvironmentFiles=/etc/default/missing (ignore_errors=yes)\n"
          "EnvironmentFiles=/etc/default/extra (ignore_errors=yes)\n");
  h.disk.Put(kDefaults, "ARGS=\"--a\"\nOTHER=x\n");
  h.disk.Put("/etc/default/extra", "ARGS=\"--a=\\\"x y\\\" --b\"\n");
  const auto start = h.Read();
  ASSERT_TRUE(Ok(start));
  EXPECT_EQ(start->AssignedIn.at("ARGS"), "/etc/default/extra");
  EXPECT_EQ(start->AssignedIn.at("OTHER"), kDefaults);
  // argv[] joins words with blanks and no quotes: a word with a blank comes back as two.
  EXPECT_EQ(start->Argv, (Strings{"/usr/bin/prometheus-alertmanager", "--web.external-url=http://a", "b/", "--x=its",
                                  "--y=A", "--z=q\"q", "--cost=$5", "--a=\"x y\" --b",
                                  "--p=prometheus-alertmanager.service", "--a=x y", "--b", "--semi=\\;"}));
}

TEST(UnitStart, AMaskedUnitHasNoLineAndAnUnreadableFileFails) {
  THost h;
  h.Shows(Shown("show-state-masked.txt"));
  const auto masked = h.Read();
  ASSERT_TRUE(Ok(masked));
  EXPECT_TRUE(masked->Masked());
  EXPECT_EQ(masked->Fragment, "/etc/systemd/system/prometheus-alertmanager.service");
  EXPECT_TRUE(masked->Line.empty());

  // A directory where the file should be is read as no file, as a missing one.
  THost directory;
  directory.Shows(Shown("show-several-running.txt"));
  directory.disk.PutDir(kDefaults);
  EXPECT_EQ(directory.Read().value_or(TUnitStart{}).Argv, Strings{"/usr/bin/prometheus-alertmanager"});

  h.Shows(Shown("show-several-running.txt"));
  h.disk.Put(kDefaults, "ARGS=\"\"\n");
  h.disk.Fail("read", kDefaults);
  EXPECT_EQ(FailureText(h.Read()), "read file: " + kDefaults + ": read " + kDefaults + ": Permission denied");
}

}  // namespace
}  // namespace platform
