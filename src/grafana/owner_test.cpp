#include "src/grafana/owner.h"

#include <gtest/gtest.h>

#include "platform/recording_commands.h"

namespace grafana {
namespace {

TEST(Owner, ChownNamesTheDirectoryAsOneWord) {
  EXPECT_EQ(GrafanaChownCommand("/etc/it's grafana"), "chown -R grafana\\: '/etc/it'\\''s grafana'");
}

TEST(Owner, RootAndRelativeDirectoriesAreNeverHandedOver) {
  platform::TRecordingCommands commands;
  for (const char* dir : {"/", "//", "/.", ".", "", "a/.."}) GiveToGrafana(commands, dir);
  EXPECT_TRUE(commands.Commands().empty());
  GiveToGrafana(commands, "/etc/grafana");
  EXPECT_EQ(commands.Actions(), (std::vector<std::string>{"chown -R grafana\\: '/etc/grafana'"}));
}

}  // namespace
}  // namespace grafana
