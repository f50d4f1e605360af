#include "src/prometheus/remote_write_text.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include "testing/results.h"

namespace prometheus {

namespace {

const TRemoteWrite kStore{"http://vm.example:8428/api/v1/write", "", ""};
const TRemoteWrite kAuthStore{"https://vm.example:8428/api/v1/write", "tavi", "s3cret"};
const std::string kEntry = "  - url: \"http://vm.example:8428/api/v1/write\"\n    name: \"tavi-monitoring\"\n";
const std::string kAuthEntry =
    "  - url: \"https://vm.example:8428/api/v1/write\"\n    name: \"tavi-monitoring\"\n    basic_auth:\n"
    "      username: \"tavi\"\n      password_file: \"/etc/prometheus/tavi-monitoring.remote-write.secret\"\n";
// The administrator's own queue, which stays.
const std::string kOwn = "remote_write:\n  - url: \"http://127.0.0.1:9201/write\"  # mine\n";

TEST(WithRemoteWrite, TheToolsQueueAddedOrReplacedAndNoPasswordInTheText) {
  struct Case {
    const char* name;
    std::string before;
    TRemoteWrite store;
    std::string after;
  } cases[] = {
      {"none yet", "scrape_configs: []\n", kStore, "scrape_configs: []\n\nremote_write:\n" + kEntry},
      {"beside the administrator's", kOwn, kStore, kOwn + kEntry},
      {"the same", kOwn + kEntry, kStore, kOwn + kEntry},
      {"another store replaces it", kOwn + kEntry + "global: {}\n", kAuthStore, kOwn + kAuthEntry + "global: {}\n"},
      {"back without auth", "remote_write:\n" + kAuthEntry, kStore, "remote_write:\n" + kEntry},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto after = WithRemoteWrite(c.before, c.store);
    ASSERT_TRUE(platform::Ok(after));
    EXPECT_EQ(*after, c.after);
    EXPECT_EQ(after->find("s3cret"), std::string::npos);
  }
}

TEST(RemoteWriteEntry, QuotesStayValues) {
  EXPECT_EQ(RemoteWriteEntry({"http://vm/x", "a\"b\\c", "p"}),
            "  - url: \"http://vm/x\"\n    name: \"tavi-monitoring\"\n    basic_auth:\n      username: \"a\\\"b\\\\c\"\n"
            "      password_file: \"/etc/prometheus/tavi-monitoring.remote-write.secret\"");
}

TEST(RemoteWriteEntry, PromtoolAcceptsIt) {
  if (system("command -v promtool >/dev/null 2>&1") != 0) GTEST_SKIP() << "promtool is not installed";
  char dir[] = "/tmp/remote_write_test.XXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  const std::string file = std::string(dir) + "/prometheus.yml";
  std::ofstream(file) << kOwn << kAuthEntry;
  EXPECT_EQ(system(("promtool check config " + file + " >/dev/null 2>&1").c_str()), 0);
  unlink(file.c_str());
  rmdir(dir);
}

}  // namespace

}  // namespace prometheus
