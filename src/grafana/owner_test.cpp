#include "src/grafana/owner.h"

#include <gtest/gtest.h>

#include "testing/fake_http.h"
#include "testing/memory_disk.h"
#include "testing/recording_commands.h"

namespace grafana {
namespace {

const std::string kPasswd =
    "root:x:0:0:root:/root:/bin/bash\n"
    "prometheus:x:110:118:Prometheus daemon:/var/lib/prometheus:/usr/sbin/nologin\n"
    "grafana:x:111:119::/usr/share/grafana:/bin/false\n"
    "alice:x:1000:1000:Alice:/srv/people/alice:/bin/bash\n"
    "nobody:x:65534:65534:nobody:/nonexistent:/usr/sbin/nologin\n";

TEST(Owner, ChownNamesTheDirectoryAsOneArgument) {
  EXPECT_EQ(GrafanaChown("/etc/it's grafana").Argv,
            (std::vector<std::string>{"chown", "-R", "grafana:", "/etc/it's grafana"}));
}

TEST(Owner, SystemAndHomeDirectoriesAreNeverHandedOver) {
  const std::pair<const char*, bool> cases[] = {
      {"/", true},
      {"//", true},
      {"/.", true},
      {".", true},
      {"", true},
      {"a/..", true},
      {"conf/provisioning", true},
      {"/etc", true},
      {"/etc/", true},
      {"/etc/grafana/..", true},
      {"/usr", true},
      {"/usr/share", true},
      {"/usr/local", true},
      {"/var", true},
      {"/var/lib", true},
      {"/var/cache", true},
      {"/opt", true},
      {"/srv", true},
      {"/home", true},
      {"/root", true},
      {"/tmp", true},
      {"/run", true},
      {"/boot", true},
      {"/home/bob", true},           // below /home, whether in passwd or not
      {"/var/lib/prometheus", true},  // another service's home
      {"/srv/people/alice", true},
      {"/srv/people", true},  // holds a home
      {"/etc/grafana/provisioning", false},
      {"/etc/grafana-provisioning", false},
      {"/var/lib/grafana", false},
      {"/usr/share/grafana", false},  // grafana's own home
      {"/opt/grafana/data", false},
      {"/home/bob/grafana", true},  // bob could swap a directory on the way for a link
      {"/srv/people/alice/grafana", true},
      {"/root/.ssh", true},
  };
  for (const auto& [dir, never] : cases) EXPECT_EQ(NeverHandedOver(dir, kPasswd), never) << dir;
}

// Only Grafana's own places, and directories that hold nothing of anyone else, go to grafana.
TEST(Owner, HandOverRule) {
  const TOwnerFacts full{}, made{true, false, false}, empty{false, true, false}, grafanas{false, false, true};
  const struct {
    const char* dir;
    TOwnerFacts facts;
    THandOver want;
    std::string home = "/usr/share/grafana";
  } cases[] = {
      {"/var/lib/grafana", full, THandOver::Give},
      {"/var/lib/grafana/data", full, THandOver::Give},
      {"/etc/grafana/provisioning", full, THandOver::Give},
      {"/usr/share/grafana/conf/provisioning", full, THandOver::Give},
      {"/opt/grafana/data", full, THandOver::Give, "/opt/grafana"},
      // Full of someone else's files: not Grafana's, whatever the name.
      {"/etc/ssh", full, THandOver::NotGrafanas},
      {"/etc/systemd", full, THandOver::NotGrafanas},
      {"/etc/cron.d", full, THandOver::NotGrafanas},
      {"/var/lib/dpkg", full, THandOver::NotGrafanas},
      {"/var/lib/grafana-old", full, THandOver::NotGrafanas},
      {"/etc/grafana", full, THandOver::NotGrafanas},         // grafana.ini, with the server's secrets
      {"/usr/share/grafana", full, THandOver::NotGrafanas},   // Grafana's program files
      {"/srv/monitoring/provisioning", full, THandOver::NotGrafanas},
      {"/etc/ssh/grafana", full, THandOver::NotGrafanas, "/etc"},  // a system directory as home grants nothing
      {"/srv/monitoring/provisioning", made, THandOver::Give},
      {"/srv/monitoring/provisioning", empty, THandOver::Give},
      {"/srv/monitoring/provisioning", grafanas, THandOver::Give},
      // Never, even empty or made by the run.
      {"/root/.ssh", full, THandOver::SystemOrHome},
      {"/root/.ssh", empty, THandOver::SystemOrHome},
      {"/root/grafana", made, THandOver::SystemOrHome},
      {"/home/bob", empty, THandOver::SystemOrHome},
      {"/srv/people/alice", grafanas, THandOver::SystemOrHome},
      {"/opt", empty, THandOver::SystemOrHome},
      {"/etc", full, THandOver::SystemOrHome},
      {"conf/provisioning", made, THandOver::SystemOrHome},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(HandOverRule(c.dir, c.home, c.facts, kPasswd), c.want) << c.dir << " home " << c.home;
  }
}

TEST(Owner, FactsAreSeenBeforeTheRunWrites) {
  platform::TMemoryDisk disk;
  disk.Put("/srv/full/file", "x");
  disk.PutDir("/srv/empty");
  disk.Put("/srv/plain", "x");
  disk.PutDir("/srv/hidden");
  disk.Fail("stat", "/srv/hidden");
  const struct {
    const char* dir;
    bool made, empty;
  } cases[] = {
      {"/srv/new", true, false}, {"/srv/full", false, false}, {"/srv/empty", false, true},
      {"/srv/plain", false, false}, {"/srv/hidden", false, false},
  };
  for (const auto& c : cases) {
    const TOwnerFacts facts = LookBeforeWriting(disk, c.dir, kPasswd);
    EXPECT_EQ(facts.MadeByRun, c.made) << c.dir;
    EXPECT_EQ(facts.Empty, c.empty) << c.dir;
    EXPECT_FALSE(facts.Grafanas) << c.dir;  // the memory disk's files are root's
  }
}

TEST(Owner, RefusedDirectoriesGetNoCommand) {
  platform::TMemoryDisk disk;
  disk.Put("/etc/passwd", kPasswd);
  platform::TRecordingCommands commands;
  platform::TFakeHttp http;
  platform::TChangeSet changes{disk};
  platform::TPlatform host{changes, commands, http};
  const std::string home = "/usr/share/grafana";
  for (const char* dir : {"/", "/etc", "/var/lib/prometheus", "."}) GiveToGrafana(host, dir, home, {true, true, true});
  GiveToGrafana(host, "/etc/ssh", home, {});
  EXPECT_TRUE(commands.Commands().empty());
  GiveToGrafana(host, "/etc/grafana/provisioning", home, {});
  GiveToGrafana(host, "/srv/grafana", home, {true, false, false});
  EXPECT_EQ(commands.Actions(), (std::vector<std::string>{"chown -R grafana: /etc/grafana/provisioning",
                                                          "chown -R grafana: /srv/grafana"}));
}

}  // namespace
}  // namespace grafana
