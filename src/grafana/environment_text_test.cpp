#include "src/grafana/environment_text.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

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

struct EnvCase {
  const char* name;
  std::string text;
  std::map<std::string, std::string> vars;
};

// What systemd's EnvironmentFile= makes of each text.
TEST(ParseEnvironmentFile, ReadsAsSystemdReadsAnEnvironmentFile) {
  const EnvCase cases[] = {
      {"plain", "A=1\nB=two words\n", {{"A", "1"}, {"B", "two words"}}},
      {"last setting wins", "DATA_DIR=/a\nDATA_DIR=/b\n", {{"DATA_DIR", "/b"}}},
      {"comments", "#A=1\n  ; B=2\n# C=3 \\\nD=continued comment\nE=5\n", {{"E", "5"}}},
      {"blanks around key and value", "  A = x y  \n\tB\t=\t\n", {{"A", "x y"}, {"B", ""}}},
      {"double quotes", "A=\"x \\\"y\\\" \\$HOME \\n\"\n", {{"A", "x \"y\" $HOME \\n"}}},
      {"single quotes keep backslashes", "A='x\\y \"z\"'\n", {{"A", "x\\y \"z\""}}},
      {"quotes join what follows", "A=\"x\"'y'z\nB=\"x\" \"y\"\n", {{"A", "xyz"}, {"B", "xy"}}},
      {"quote inside a value is literal", "A=x\"y\"\n", {{"A", "x\"y\""}}},
      {"escaped blank and backslash", "A=x\\ \\\\y\n", {{"A", "x \\y"}}},
      {"continued value", "A=/srv/\\\ngrafana\nB=\"/a \\\nb\"\n", {{"A", "/srv/grafana"}, {"B", "/a b"}}},
      {"quoted value over two lines", "A='x\ny'\n", {{"A", "x\ny"}}},
      {"carriage returns", "A=1\r\nB=2\r\n", {{"A", "1"}, {"B", "2"}}},
      {"no newline at the end", "A=1\nB='2", {{"A", "1"}, {"B", "2"}}},
      {"lines without = or with bad names", "A\n1A=x\nA-B=y\nexport C=z\nD=ok\n", {{"D", "ok"}}},
      {"empty value", "A=\nB=\"\"\n", {{"A", ""}, {"B", ""}}},
  };
  for (const auto& c : cases) EXPECT_EQ(ParseEnvironmentFile(c.text), c.vars) << c.name;
}

TEST(GrafanaEnvironmentTest, LastSettingQuotesAndEmptyValues) {
  const std::string env =
      "#DATA_DIR=/srv/commented\n"
      "OLD_DATA_DIR=/srv/old\n"
      "DATA_DIR=/srv/first\n"
      "DATA_DIR=\"/srv/grafana data\"\n"
      "GRAFANA_HOME=/usr/share/grafana\n"
      "GRAFANA_HOME=\n"
      "\tPROVISIONING_CFG_DIR='/etc/it'\"'\"s/prov\n";
  TEnvironmentValues v = ParseGrafanaEnvironment(env);
  EXPECT_EQ(v.Dirs.DataDir, "/srv/grafana data");
  EXPECT_EQ(v.Dirs.GrafanaHome, "/usr/share/grafana");  // the last value is empty: the default
  EXPECT_EQ(v.Dirs.ProvisioningCfgDir, "/etc/it's/prov");
  ASSERT_EQ(v.Defaulted.size(), 1u);
  EXPECT_EQ(v.Defaulted[0].first, "GRAFANA_HOME");
}

// Grafana runs in GRAFANA_HOME and takes relative directories from there, never from the
// directory in which the administrator happens to run this tool.
TEST(GrafanaEnvironmentTest, RelativeDirectoriesAreBelowGrafanaHome) {
  struct Case {
    std::string env;
    TGrafanaDirs dirs;
  };
  const Case cases[] = {
      {"GRAFANA_HOME=/opt/grafana\nDATA_DIR=data\nPROVISIONING_CFG_DIR=conf/provisioning\n",
       {"/opt/grafana/data", "/opt/grafana", "/opt/grafana/conf/provisioning"}},
      {"DATA_DIR=./data/\nPROVISIONING_CFG_DIR=../grafana-prov\n",
       {"/usr/share/grafana/data", "/usr/share/grafana", "/usr/share/grafana-prov"}},
      {"GRAFANA_HOME=grafana\nDATA_DIR=data\n", {"/grafana/data", "/grafana", "/etc/grafana/provisioning"}},
      {"GRAFANA_HOME=/opt/g/\nDATA_DIR=/var/lib/g/\nPROVISIONING_CFG_DIR=/etc/g/prov/\n",
       {"/var/lib/g/", "/opt/g/", "/etc/g/prov/"}},
  };
  for (const auto& c : cases) {
    const TGrafanaDirs dirs = ParseGrafanaEnvironment(c.env).Dirs;
    EXPECT_EQ(dirs.DataDir, c.dirs.DataDir) << c.env;
    EXPECT_EQ(dirs.GrafanaHome, c.dirs.GrafanaHome) << c.env;
    EXPECT_EQ(dirs.ProvisioningCfgDir, c.dirs.ProvisioningCfgDir) << c.env;
  }
}

TEST(GrafanaEnvironmentTest, KeyIsMatchedLiterallyNotAsPattern) {
  // A key with pattern characters in it must not match other lines.
  EXPECT_EQ(SettingValue("DATAXDIR=/x\nDATA.DIR=/y\n", "DATA.DIR"), "/y");
  EXPECT_EQ(SettingValue("DATAXDIR=/x\n", "DATA.DIR"), "");
}

}  // namespace
}  // namespace grafana
