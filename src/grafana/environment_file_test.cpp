#include "src/grafana/environment_file.h"

#include <gtest/gtest.h>

namespace grafana {
namespace {

struct UnitCase {
  const char* Name;
  const char* Unit;
  const char* Path;
};

class EnvironmentFileTest : public ::testing::TestWithParam<UnitCase> {};

TEST_P(EnvironmentFileTest, NamesTheFileOfTheFirstRealSetting) {
  EXPECT_EQ(EnvironmentFilePath(GetParam().Unit), GetParam().Path);
}

INSTANTIATE_TEST_SUITE_P(
    Units, EnvironmentFileTest,
    ::testing::Values(
        UnitCase{"Packaged", "[Service]\nEnvironmentFile=/etc/default/grafana-server\nUser=grafana\n",
                 "/etc/default/grafana-server"},
        UnitCase{"OptionalPrefixDropped", "[Service]\nEnvironmentFile=-/etc/default/grafana-server\n",
                 "/etc/default/grafana-server"},
        UnitCase{"QuotedAndOptional", "EnvironmentFile=-\"/etc/default/grafana server\"\n",
                 "/etc/default/grafana server"},
        UnitCase{"CommentDoesNotCount", "# EnvironmentFile=/etc/old\n#EnvironmentFile=/etc/older\nEnvironmentFile=/etc/new\n",
                 "/etc/new"},
        UnitCase{"LongerKeyDoesNotCount", "XEnvironmentFile=/etc/x\n  EnvironmentFile=/etc/y  \r\n", "/etc/y"},
        UnitCase{"FirstWins", "EnvironmentFile=/a\nEnvironmentFile=/b\n", "/a"},
        UnitCase{"None", "[Service]\nUser=grafana\n", ""},
        UnitCase{"EmptyText", "", ""}),
    [](const auto& info) { return std::string(info.param.Name); });

TEST(GrafanaEnvironmentTest, PackagedFileKeepsDataAndHomeAndDefaultsTheMissingProvisioningDir) {
  // Grafana's Debian environment file as packaged: it has no PROVISIONING_CFG_DIR line.
  const std::string env =
      "GRAFANA_USER=grafana\n\nGRAFANA_GROUP=grafana\n\nGRAFANA_HOME=/usr/share/grafana\n\n"
      "LOG_DIR=/var/log/grafana\n\nDATA_DIR=/var/lib/grafana\n\nMAX_OPEN_FILES=10000\n\n"
      "CONF_DIR=/etc/grafana\n\nCONF_FILE=/etc/grafana/grafana.ini\n\nRESTART_ON_UPGRADE=true\n\n"
      "PLUGINS_DIR=/var/lib/grafana/plugins\n\nUMASK=0027\n";
  TEnvironmentValues v = ParseGrafanaEnvironment(env);
  EXPECT_EQ(v.Dirs.DataDir, "/var/lib/grafana");
  EXPECT_EQ(v.Dirs.GrafanaHome, "/usr/share/grafana");
  EXPECT_EQ(v.Dirs.ProvisioningCfgDir, "/etc/grafana/provisioning");
  ASSERT_EQ(v.Defaulted.size(), 1u);
  EXPECT_EQ(v.Defaulted[0].first, "PROVISIONING_CFG_DIR");
  EXPECT_EQ(v.Defaulted[0].second, "/etc/grafana/provisioning");
}

TEST(GrafanaEnvironmentTest, CommentedPartialQuotedAndEmptyValues) {
  const std::string env =
      "#DATA_DIR=/srv/commented\n"
      "OLD_DATA_DIR=/srv/old\n"
      "DATA_DIR=\"/srv/grafana data\"\n"
      "  GRAFANA_HOME = /not/a/setting\n"
      "GRAFANA_HOME=\n"
      "\tPROVISIONING_CFG_DIR='/etc/it'\"s/prov'\n"
      "PROVISIONING_CFG_DIR=/later/ignored\n";
  TEnvironmentValues v = ParseGrafanaEnvironment(env);
  EXPECT_EQ(v.Dirs.DataDir, "/srv/grafana data");
  EXPECT_EQ(v.Dirs.GrafanaHome, "/usr/share/grafana");  // empty value takes the default
  EXPECT_EQ(v.Dirs.ProvisioningCfgDir, "/etc/it'\"s/prov");
  ASSERT_EQ(v.Defaulted.size(), 1u);
  EXPECT_EQ(v.Defaulted[0].first, "GRAFANA_HOME");
}

TEST(GrafanaEnvironmentTest, KeyIsMatchedLiterallyNotAsPattern) {
  // A key with pattern characters in it must not match other lines.
  EXPECT_EQ(SettingValue("DATAXDIR=/x\nDATA.DIR=/y\n", "DATA.DIR"), "/y");
  EXPECT_EQ(SettingValue("DATAXDIR=/x\n", "DATA.DIR"), "");
}

}  // namespace
}  // namespace grafana
