#include "utils/services.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "logging/shell.h"

namespace fs = std::filesystem;

namespace {

// A systemctl stand-in first on PATH: records each call's arguments as one line and answers
// is-enabled / is-active from marker files; every changing verb succeeds unless told otherwise.
class ServicesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/services_test.XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
    std::ofstream(dir_ + "/systemctl") << "#!/bin/bash\n"
                                          "d=$(dirname \"$0\")\n"
                                          "echo \"$*\" >> \"$d/calls\"\n"
                                          "echo some chatter\n"
                                          "case \"$1\" in\n"
                                          "  is-enabled) [ -e \"$d/enabled\" ] ;;\n"
                                          "  is-active) [ -e \"$d/active\" ] ;;\n"
                                          "  *) [ ! -e \"$d/fail\" ] ;;\n"
                                          "esac\n";
    fs::permissions(dir_ + "/systemctl", fs::perms::owner_all);
    const char* path = getenv("PATH");
    savedPath_ = path ? path : "";
    setenv("PATH", (dir_ + ":" + savedPath_).c_str(), 1);
    savedShell_ = tshell::Shared().Shell;
    tshell::Shared().Shell = "bash";
  }
  void TearDown() override {
    setenv("PATH", savedPath_.c_str(), 1);
    tshell::Shared().Shell = savedShell_;
    fs::remove_all(dir_);
  }

  void Mark(const std::string& name) { std::ofstream(dir_ + "/" + name) << ""; }

  std::vector<std::string> Calls() {
    std::vector<std::string> lines;
    std::ifstream in(dir_ + "/calls");
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    fs::remove(dir_ + "/calls");
    return lines;
  }

  std::string dir_, savedPath_, savedShell_;
};

TEST_F(ServicesTest, SystemctlComposesTheCommandAndJudgesTheStatus) {
  EXPECT_TRUE(Systemctl("daemon-reload", ""));
  EXPECT_TRUE(Systemctl("restart", "prometheus"));
  EXPECT_FALSE(Systemctl("is-active", "grafana.service"));
  Mark("active");
  EXPECT_TRUE(Systemctl("is-active", "grafana.service"));
  Mark("fail");
  EXPECT_FALSE(Systemctl("restart", "prometheus"));
  EXPECT_EQ(Calls(), (std::vector<std::string>{"daemon-reload", "restart prometheus", "is-active grafana.service",
                                               "is-active grafana.service", "restart prometheus"}));
}

struct PatternCase {
  const char* name;
  void (*pattern)(const std::string&);
  bool enabled, active;
  std::vector<std::string> calls;
};

TEST_F(ServicesTest, Patterns) {
  const std::string u = "user@example.com";
  const PatternCase cases[] = {
      {"enable when disabled", MakeEnabled, false, false, {"is-enabled " + u, "enable " + u}},
      {"enabled stays", MakeEnabled, true, false, {"is-enabled " + u}},
      {"start when inactive", MakeRunning, false, false, {"is-active " + u, "start " + u}},
      {"restart when active", MakeRunning, false, true, {"is-active " + u, "restart " + u}},
      {"disable when enabled", MakeDisabled, true, false, {"is-enabled " + u, "disable " + u}},
      {"disabled stays", MakeDisabled, false, true, {"is-enabled " + u}},
      {"stop when active", MakeStopped, false, true, {"is-active " + u, "stop " + u}},
      {"inactive stays", MakeStopped, true, false, {"is-active " + u}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove(dir_ + "/enabled");
    fs::remove(dir_ + "/active");
    if (c.enabled) Mark("enabled");
    if (c.active) Mark("active");
    c.pattern(u);
    EXPECT_EQ(Calls(), c.calls);
  }
}

TEST_F(ServicesTest, MissingSystemctlAnswersNo) {
  // bash is there, systemctl is not.
  fs::create_directory(dir_ + "/bin");
  fs::create_symlink("/bin/bash", dir_ + "/bin/bash");
  setenv("PATH", (dir_ + "/bin").c_str(), 1);
  EXPECT_FALSE(Systemctl("is-enabled", "grafana.service"));
  // Configure still tries; unconfigure does nothing. Neither may fail loudly.
  MakeEnabled("grafana.service");
  MakeRunning("grafana.service");
  MakeDisabled("grafana.service");
  MakeStopped("grafana.service");
  EXPECT_TRUE(Calls().empty());
}

}  // namespace
