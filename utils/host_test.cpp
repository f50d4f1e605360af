#include "utils/host.h"

#include <gtest/gtest.h>
#include <sched.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <functional>
#include <optional>
#include <string>

namespace utils {
namespace {

// Runs body in a child inside a fresh network namespace; the host's own network is never touched.
// Returns the child's exit status, or -1 when namespaces are not available here.
int InNetNamespace(const std::function<int()>& body) {
  pid_t pid = fork();
  if (pid < 0) return -1;
  if (pid == 0) {
    if (unshare(CLONE_NEWNET) != 0) _exit(77);
    _exit(body());
  }
  int status = 0;
  waitpid(pid, &status, 0);
  if (!WIFEXITED(status)) return -1;
  return WEXITSTATUS(status) == 77 ? -1 : WEXITSTATUS(status);
}

int RunQuiet(const std::string& cmd) { return std::system((cmd + " >/dev/null 2>&1").c_str()); }

struct IpCase {
  const char* name;
  std::string setup;  // ip commands run inside the namespace
  std::string want;
};

TEST(ResolveHostIp, InPrivateNetworks) {
  if (geteuid() != 0 || RunQuiet("command -v ip") != 0) GTEST_SKIP() << "needs root and ip";
  const IpCase cases[] = {
      {"only loopback", "ip link set lo up", ""},
      {"loopback and IPv6 only",
       "ip link set lo up && ip link add d0 type bridge && ip link set d0 up && ip -6 addr add fd00::5/64 dev d0",
       ""},
      {"ethernet-like address, interface down",
       "ip link set lo up && ip link add d0 type bridge && ip addr add 192.168.1.23/24 dev d0", "192.168.1.23"},
      {"loopback range outside lo",
       "ip link add d0 type bridge && ip addr add 127.5.5.5/8 dev d0 && ip addr add 10.9.8.7/16 dev d0",
       "10.9.8.7"},
      {"first of several in system order",
       "ip link add d0 type bridge && ip link add d1 type bridge && ip addr add 172.16.0.9/12 dev d0 && "
       "ip addr add 192.168.7.1/24 dev d1 && ip addr add 172.16.0.10/12 dev d0",
       "172.16.0.9"},
      {"link-local qualifies", "ip link add d0 type bridge && ip addr add 169.254.3.4/16 dev d0", "169.254.3.4"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const int rc = InNetNamespace([&c] {
      if (RunQuiet(c.setup) != 0) return 3;
      const auto ip = ResolveHostIp();
      if (ip.value_or("") != c.want) return 1;
      if (c.want.empty() && (ip || ip.error() != "not found interfaces")) return 2;
      return 0;
    });
    if (rc == -1) GTEST_SKIP() << "network namespaces unavailable";
    EXPECT_EQ(rc, 0);
  }
}

}  // namespace
}  // namespace utils
