#include "src/prometheus/alertmanager_log.h"

#include <gtest/gtest.h>

namespace prometheus {
namespace {

// Lines as Alertmanager 0.25 writes them to its journal.
const char kAttempt[] =
    "ts=2026-12-18T00:56:41.819Z caller=notify.go:732 level=warn component=dispatcher receiver=tavi-monitoring "
    "integration=webhook[0] msg=\"Notify attempt failed, will retry later\" attempts=1 err=\"unexpected status code "
    "500: http://127.0.0.1:8080/fail: internal error from sink\"";
const char kGaveUp[] =
    "ts=2026-12-18T01:08:44.976Z caller=dispatch.go:352 level=error component=dispatcher msg=\"Notify for alerts "
    "failed\" num_alerts=1 err=\"tavi-monitoring/telegram[0]: notify retry canceled after 7 attempts: telegram: "
    "Unauthorized (401); tavi-monitoring/webhook[1]: notify retry canceled after 7 attempts: Post "
    "\\\"http://127.0.0.1:8099/refused\\\": dial tcp 127.0.0.1:8099: connect: connection refused\"";
const char kUnrecoverable[] =
    "ts=2026-12-18T01:00:00Z caller=dispatch.go:352 level=error component=dispatcher msg=\"Notify for alerts failed\" "
    "num_alerts=1 err=\"team-X-mails/email[0]: notify retry canceled due to unrecoverable error after 1 attempts: "
    "parse 'to' addresses: mail: no angle-addr\"";

TEST(ParseLogfmt, BareAndQuotedValuesWithTheirEscapes) {
  const auto fields = ParseLogfmt("ts=1 level=warn msg=\"a \\\"b\\\" c\" empty= err=\"x\\\\y\" flag");
  const std::vector<std::pair<std::string, std::string>> want = {
      {"ts", "1"}, {"level", "warn"}, {"msg", "a \"b\" c"}, {"empty", ""}, {"err", "x\\y"}, {"flag", ""}};
  EXPECT_EQ(fields, want);
}

TEST(FailuresOf, TheAttemptLineAndEachIntegrationOfAGiveUpLine) {
  const auto attempt = FailuresOf(kAttempt);
  ASSERT_EQ(attempt.size(), 1u);
  EXPECT_EQ(attempt[0].Receiver, "tavi-monitoring");
  EXPECT_EQ(attempt[0].Integration, "webhook[0]");
  EXPECT_EQ(attempt[0].Error, "unexpected status code 500: http://127.0.0.1:8080/fail: internal error from sink");
  EXPECT_FALSE(attempt[0].GaveUp);
  EXPECT_DOUBLE_EQ(attempt[0].At, 1797555401.819);

  const auto gaveUp = FailuresOf(kGaveUp);
  ASSERT_EQ(gaveUp.size(), 2u);
  EXPECT_EQ(gaveUp[0].Integration, "telegram[0]");
  EXPECT_EQ(gaveUp[0].Error, "telegram: Unauthorized (401)");
  EXPECT_EQ(gaveUp[1].Receiver, "tavi-monitoring");
  EXPECT_EQ(gaveUp[1].Integration, "webhook[1]");
  EXPECT_EQ(gaveUp[1].Error,
            "Post \"http://127.0.0.1:8099/refused\": dial tcp 127.0.0.1:8099: connect: connection refused");
  EXPECT_TRUE(gaveUp[1].GaveUp);

  const auto unrecoverable = FailuresOf(kUnrecoverable);
  ASSERT_EQ(unrecoverable.size(), 1u);
  EXPECT_EQ(unrecoverable[0].Receiver, "team-X-mails");
  EXPECT_EQ(unrecoverable[0].Error, "parse 'to' addresses: mail: no angle-addr");
}

TEST(FailuresOf, OtherLinesTellOfNoFailure) {
  for (const char* line : {
           "ts=2026-12-18T01:08:34.863Z caller=main.go:241 level=info msg=\"Starting Alertmanager\"",
           "ts=2026-12-18T01:08:34.863Z level=info component=dispatcher receiver=x integration=email[0] msg=ok",
           "caller=coordinator.go:118 level=error component=configuration msg=\"Loading configuration file failed\" "
           "err=\"undefined receiver \\\"nobody\\\" used in route\"",
           "prometheus-alertmanager.service: Main process exited, code=exited, status=1/FAILURE",
           "",
       }) {
    EXPECT_TRUE(FailuresOf(line).empty()) << line;
  }
}

TEST(FailuresSince, LinesBeforeTheWindowAreLeftOut) {
  const std::string lines = std::string(kAttempt) + "\n" + kGaveUp + "\nsomething else\n";
  EXPECT_EQ(FailuresSince(lines, 0).size(), 3u);
  EXPECT_EQ(FailuresSince(lines, 1797555402).size(), 2u);
  EXPECT_EQ(FailuresSince(lines, 1797556125).size(), 0u);
}

TEST(MaskSecrets, TheBotTokenNeverShows) {
  const std::string line = "telebot: Post \"http://127.0.0.1:8099/bot123:x-Y_z/sendMessage\": dial tcp: refused";
  EXPECT_EQ(MaskSecrets(line, {"123:x-Y_z"}),
            "telebot: Post \"http://127.0.0.1:8099/bot<secret>/sendMessage\": dial tcp: refused");
  EXPECT_EQ(MaskSecrets(line, {}), MaskSecrets(line, {"123:x-Y_z"}));  // whatever token the URL holds
  EXPECT_EQ(MaskSecrets("token 9:abc and 9:abc again", {"9:abc", ""}), "token <secret> and <secret> again");
}

TEST(ParseLogTime, TimesAsAlertmanagerWritesThem) {
  EXPECT_EQ(ParseLogTime("1970-01-01T00:01:00Z"), 60.0);
  EXPECT_DOUBLE_EQ(*ParseLogTime("2026-12-18T00:56:41.819Z"), 1797555401.819);
  EXPECT_FALSE(ParseLogTime("2026-12-18 00:56:41"));
  EXPECT_FALSE(ParseLogTime(""));
}

}  // namespace
}  // namespace prometheus
