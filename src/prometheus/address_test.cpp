#include "src/prometheus/address.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "src/prometheus/start_flags.h"
#include "testing/fake_host.h"

namespace prometheus {
namespace {

using Strings = std::vector<std::string>;

TEST(AddressToAsk, LoopbackFirstAndEveryAddressMeansLoopback) {
  const std::pair<Strings, std::string> cases[] = {
      {{}, "FALLBACK"},
      {{":9093"}, "127.0.0.1:9093"},
      {{"0.0.0.0:9090"}, "127.0.0.1:9090"},
      {{"[::]:9090"}, "127.0.0.1:9090"},
      {{"localhost:9093"}, "localhost:9093"},
      {{"[::1]:9093"}, "[::1]:9093"},
      {{"10.0.0.5:9093"}, "10.0.0.5:9093"},
      // Listening on several: loopback is asked where it is among them.
      {{"10.0.0.5:9093", "127.0.0.1:9094"}, "127.0.0.1:9094"},
      {{"10.0.0.5:9093", "10.0.0.6:9093"}, "10.0.0.5:9093"},
      // Without a port the server does not start: that address stands for nothing.
      {{"", "10.0.0.5", "127.0.0.1:"}, "FALLBACK"},
      // Nothing that would change the URL it goes into, or the YAML.
      {{"127.0.0.1:9090@evil.example", "h/x:1", "a\"]:1", "10.0.0.5:9093"}, "10.0.0.5:9093"},
  };
  for (const auto& [listen, asked] : cases) EXPECT_EQ(AddressToAsk(listen, "FALLBACK"), asked) << ::testing::PrintToString(listen);
}

TEST(FlagValues, BothSpellingsInOrderAndNothingAfterTheEnd) {
  const Strings argv = {"/usr/bin/prometheus", "--web.listen-address=:9090", "--web.listen-address-x=1",
                        "--web.listen-address", "10.0.0.5:9090", "--", "--web.listen-address=:1"};
  EXPECT_EQ(FlagValues(argv, "--web.listen-address"), (Strings{":9090", "10.0.0.5:9090"}));
  EXPECT_EQ(FlagValues({"--web.listen-address=:1"}, "--web.listen-address"), Strings{});  // the program itself
  EXPECT_EQ(FlagsStartingWith({"am", "--cluster.peer=a:9094", "--log.level=info", "--cluster.listen-address="}, "--cluster."),
            (Strings{"--cluster.peer=a:9094", "--cluster.listen-address="}));
}

// The server's address comes from its unit's start line and the ARGS of its environment file,
// as Debian's unit passes them; the packaged default where neither names one.
TEST(ListenAddress, ReadFromTheUnitsStartLine) {
  const std::string unit = "[Service]\nEnvironmentFile=/etc/default/prometheus\nExecStart=/usr/bin/prometheus $ARGS\n";
  const std::pair<std::string, std::string> cases[] = {
      {"ARGS=\"\"\n", "127.0.0.1:9090"},
      {"ARGS=\"--web.listen-address=10.0.0.5:9091 --storage.tsdb.retention.time=30d\"\n", "10.0.0.5:9091"},
      {"ARGS=--web.listen-address=:9092 # Prometheus gets the rest too\n", "127.0.0.1:9092"},
      {"export ARGS=\"--web.listen-address=:9092\"\n", "127.0.0.1:9090"},
  };
  for (const auto& [args, address] : cases) {
    platform::TFakeHost h;
    h.disk.Put("/lib/systemd/system/prometheus.service", unit);
    h.disk.Put("/etc/default/prometheus", args);
    EXPECT_EQ(ListenAddress(h.disk, h.commands), address) << args;
  }
  platform::TFakeHost none;
  EXPECT_EQ(PrometheusUrl(none.disk, none.commands), "http://127.0.0.1:9090");
}

}  // namespace
}  // namespace prometheus
