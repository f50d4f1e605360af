#include "src/grafana/owner.h"

#include <gtest/gtest.h>

#include "platform/memory_disk.h"
#include "platform/recording_commands.h"

namespace grafana {
namespace {

const std::string kPasswd =
    "root:x:0:0:root:/root:/bin/bash\n"
    "prometheus:x:110:118:Prometheus daemon:/var/lib/prometheus:/usr/sbin/nologin\n"
    "grafana:x:111:119::/usr/share/grafana:/bin/false\n"
    "alice:x:1000:1000:Alice:/srv/people/alice:/bin/bash\n"
    "nobody:x:65534:65534:nobody:/nonexistent:/usr/sbin/nologin\n";

TEST(Owner, ChownNamesTheDirectoryAsOneWord) {
  EXPECT_EQ(GrafanaChownCommand("/etc/it's grafana"), "chown -R grafana\\: '/etc/it'\\''s grafana'");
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
      {"/home/bob/grafana", false},
  };
  for (const auto& [dir, never] : cases) EXPECT_EQ(NeverHandedOver(dir, kPasswd), never) << dir;
}

TEST(Owner, RefusedDirectoriesGetNoCommand) {
  platform::TMemoryDisk disk;
  disk.Put("/etc/passwd", kPasswd);
  platform::TRecordingCommands commands;
  platform::TChangeSet changes{disk};
  platform::TPlatform host{changes, commands};
  for (const char* dir : {"/", "/etc", "/var/lib/prometheus", "."}) GiveToGrafana(host, dir);
  EXPECT_TRUE(commands.Commands().empty());
  GiveToGrafana(host, "/etc/grafana/provisioning");
  EXPECT_EQ(commands.Actions(), (std::vector<std::string>{"chown -R grafana\\: '/etc/grafana/provisioning'"}));
}

}  // namespace
}  // namespace grafana
