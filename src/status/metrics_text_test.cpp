#include "src/status/metrics_text.h"

#include <gtest/gtest.h>

#include <cmath>

namespace status {
namespace {

TEST(MetricsText, ReadsTheNamedSamplesOnly) {
  const std::string page =
      "# HELP node_time_seconds System time in seconds since epoch (1970).\n"
      "# TYPE node_time_seconds gauge\n"
      "node_time_seconds 1.7000000005e+09\n"
      "node_time_seconds_total 3\n"  // a longer name is another metric
      "node_scrape_collector_success{collector=\"systemd\"} 0\n"
      "node_textfile_mtime_seconds{file=\"/var/lib/node_exporter/a \\\"b\\\"\\\\c.prom\"} 1.6e+09 1700000000000\n"
      "node_scrape_collector_success{collector=\"textfile\",other=\"x,}\"} +1\n"
      "node_scrape_collector_success{collector=\"broken} 1\n"  // an unterminated label
      "node_scrape_collector_success{collector=\"cpu\"} one\n"  // no number
      "node_scrape_collector_success{} NaN\n"
      "\n";
  const auto samples = ParseSamples(page, {"node_time_seconds", "node_scrape_collector_success",
                                           "node_textfile_mtime_seconds"});
  ASSERT_EQ(samples.size(), 5u);
  EXPECT_EQ(samples[0].Name, "node_time_seconds");
  EXPECT_DOUBLE_EQ(samples[0].Value, 1700000000.5);
  EXPECT_EQ(samples[1].Labels.at("collector"), "systemd");
  EXPECT_EQ(samples[1].Value, 0);
  // Escapes inside a label value; a timestamp after the value.
  EXPECT_EQ(samples[2].Labels.at("file"), "/var/lib/node_exporter/a \"b\"\\c.prom");
  EXPECT_DOUBLE_EQ(samples[2].Value, 1.6e9);
  // A brace and a comma inside a quoted value do not end the labels.
  EXPECT_EQ(samples[3].Labels.at("other"), "x,}");
  EXPECT_EQ(samples[3].Value, 1);
  EXPECT_TRUE(samples[4].Labels.empty());
  EXPECT_TRUE(std::isnan(samples[4].Value));
}

}  // namespace
}  // namespace status
