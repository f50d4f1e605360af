#include "src/prometheus/notify_options.h"
#include "src/prometheus/secret_file.h"

#include <gtest/gtest.h>

#include "src/exit_codes.h"
#include "testing/memory_disk.h"
#include "testing/results.h"

namespace prometheus {
namespace {

using platform::FailureText;
using platform::Ok;

TEST(NotifyValues, MailAddressesAreWhatAlertmanagersParserTakesAsTheyAre) {
  const std::pair<const char*, bool> cases[] = {
      {"root@localhost", true},          {"team-x+alerts@example.org", true}, {"a.b@mail.example.org", true},
      {"o'brien@example.org", true},     {"root", false},                     {"@localhost", false},
      {"root@", false},                  {"a..b@example.org", false},         {".a@example.org", false},
      {"a b@example.org", false},        {"\"a\"@example.org", false},        {"a@b@example.org", false},
      {"a@-example.org", false},         {"a@exa_mple.org", false},           {"a@example.org?subject=x", false},
      {"Root <root@localhost>", false},  {"a@example.org\n", false},          {"", false},
  };
  for (const auto& [text, good] : cases) EXPECT_EQ(IsMailAddress(text), good) << text;
}

TEST(NotifyValues, WebhookUrlsAreHttpToAHostWithNothingThatBreaksAListOrALine) {
  const std::pair<const char*, bool> cases[] = {
      {"http://127.0.0.1:8080/hook", true},
      {"https://hooks.example.org/services/T0/B0?token=x&y=1", true},
      {"HTTPS://hooks.example.org", true},
      {"http://[::1]:8080/", true},
      {"http://localhost", true},
      {"http://127.0.0.1:65535/x", true},
      {"http://127.0.0.1:0/x", false},
      {"http://127.0.0.1:65536/x", false},
      {"http://999.1.1.1/x", false},
      {"http://user:secret@example.org/hook", false},
      {"ftp://example.org/x", false},
      {"http://", false},
      {"http:///path", false},
      {"http://example.org/a b", false},
      {"http://example.org/a\"b", false},
      {"http://example.org/a'b", false},
      {"http://example.org/a\nb", false},
      {"http://-example.org/", false},
      {"127.0.0.1:8080/hook", false},
  };
  for (const auto& [text, good] : cases) EXPECT_EQ(IsWebhookUrl(text), good) << text;
}

TEST(NotifyValues, ChatIdsAreSigned64BitNumbersOtherThanZero) {
  const std::pair<const char*, std::optional<int64_t>> cases[] = {
      {"-1001234567890", -1001234567890},
      {"123456789", 123456789},
      {"9223372036854775807", INT64_MAX},
      {"-9223372036854775808", INT64_MIN},
      {"0123", 123},  // written as 123: YAML would read 0123 as an octal number
      {"9223372036854775808", std::nullopt},
      {"-9223372036854775809", std::nullopt},
      {"0", std::nullopt},
      {"-0", std::nullopt},
      {"+5", std::nullopt},
      {"@channel", std::nullopt},
      {"12 34", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& [text, want] : cases) EXPECT_EQ(ParseChatId(text), want) << text;
}

TEST(NotifyValues, MailServersWithTheirLoginDecodedAndLoopbackKnown) {
  struct TCase {
    const char* text;
    bool good;
    std::string host = "", user = "";
    uint16_t port = 25;
    bool loopback = false;
  };
  const TCase cases[] = {
      {"smtp://localhost", true, "localhost", "", 25, true},
      {"smtp://localhost:2525", true, "localhost", "", 2525, true},
      {"smtp://127.0.0.1:25", true, "127.0.0.1", "", 25, true},
      {"SMTP://mail.example.org:587", true, "mail.example.org", "", 587, false},
      {"smtp://alerts%40example.org@mail.example.org:587", true, "mail.example.org", "alerts@example.org", 587, false},
      {"smtp://alerts@mail.example.org", true, "mail.example.org", "alerts", 25, false},
      {"smtp://10.0.0.1:465", true, "10.0.0.1", "", 465, false},
      {"smtp://[::1]:25", false},
      {"smtp://mail.example.org:0", false},
      {"smtp://mail.example.org:70000", false},
      {"smtp://a@b@mail.example.org", false},
      {"smtp://%zz@mail.example.org", false},
      {"smtp://%0a@mail.example.org", false},
      {"smtp://mail.example.org/", false},
      {"smtp://-mail.example.org", false},
      {"mail.example.org:25", false},
      {"smtps://mail.example.org", false},
      {"smtp://", false},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.text);
    std::string why;
    const auto server = ParseMailServer(c.text, why);
    ASSERT_EQ(server.has_value(), c.good) << why;
    if (!c.good) continue;
    EXPECT_EQ(server->Host, c.host);
    EXPECT_EQ(server->User, c.user);
    EXPECT_EQ(server->Port, c.port);
    EXPECT_EQ(server->Loopback, c.loopback);
  }
  std::string why;
  EXPECT_FALSE(ParseMailServer("smtp://[::1]:25", why));
  EXPECT_NE(why.find("IPv6"), std::string::npos) << why;
}

TEST(NotifyValues, ASecretFileIsARegularFileOfRootsThatNoOneElseMayReadOrWrite) {
  using platform::Kind;
  const std::pair<platform::TStat, bool> cases[] = {
      {{Kind::File, 10, 0600, 0, 0}, true},
      {{Kind::File, 10, 0400, 0, 0}, true},
      {{Kind::File, 10, 0600, 0, 107}, true},  // any group, as long as it may not read
      {{Kind::File, 10, 0640, 0, 0}, false},
      {{Kind::File, 10, 0604, 0, 0}, false},
      {{Kind::File, 10, 0620, 0, 0}, false},
      {{Kind::File, 10, 0602, 0, 0}, false},
      {{Kind::File, 10, 0600, 1000, 0}, false},
      {{Kind::Directory, 0, 0700, 0, 0}, false},
      {{Kind::Other, 0, 0600, 0, 0}, false},
  };
  for (const auto& [st, good] : cases) EXPECT_EQ(!SecretFileFault(st), good) << std::oct << st.Mode << " " << st.Owner;
}

// What -c p makes of the notification options: every value checked, the secrets read once.
struct TNotifyRun {
  platform::TMemoryDisk disk;
  TOptions options;
  platform::TResult<std::optional<TNotifySettings>> Check() { return CheckNotifyOptions(options, disk); }
};

TEST(CheckNotifyOptions, WithoutAnyNotificationOptionNothingIsConfigured) {
  TNotifyRun run;
  const auto settings = run.Check();
  ASSERT_TRUE(Ok(settings));
  EXPECT_FALSE(settings->has_value());
  EXPECT_TRUE(Ok(RefuseNotifyOptions(run.options)));
}

TEST(CheckNotifyOptions, EveryKindOfDestinationWithItsSecretsReadWithoutTheLineEnd) {
  TNotifyRun run;
  run.disk.Put("/root/smtp-password", "pw secret\n", 0600);
  run.disk.Put("/root/bot-token", "123456:AAE-x_y\r\n", 0400);
  run.options.Notify = "mailto:root@localhost, https://hooks.example.org/a?b=c,telegram:-1001234567890,"
                       "mailto:admin@example.org,mailto:root@localhost";
  run.options.Smtp = "smtp://alerts%40example.org@mail.example.org:587";
  run.options.SmtpFrom = "monitoring@example.org";
  run.options.SmtpPasswordFile = "/root/smtp-password";
  run.options.TelegramTokenFile = "/root/bot-token";
  run.options.TelegramApi = "http://127.0.0.1:8081/";
  run.options.NotifyHeartbeat = "https://hc.example.org/ping/abc";
  const auto settings = run.Check();
  ASSERT_TRUE(Ok(settings));
  ASSERT_TRUE(settings->has_value());
  const TNotifySettings& s = **settings;
  EXPECT_EQ(s.Mail, (std::vector<std::string>{"root@localhost", "admin@example.org"}));  // once each
  EXPECT_EQ(s.Webhooks, std::vector<std::string>{"https://hooks.example.org/a?b=c"});
  EXPECT_EQ(s.TelegramChats, std::vector<int64_t>{-1001234567890});
  EXPECT_EQ(s.Server.Host, "mail.example.org");
  EXPECT_EQ(s.Server.User, "alerts@example.org");
  EXPECT_FALSE(s.Server.Loopback);
  EXPECT_EQ(s.From, "monitoring@example.org");
  EXPECT_EQ(s.Password, "pw secret");
  EXPECT_EQ(s.TelegramToken, "123456:AAE-x_y");
  EXPECT_EQ(s.TelegramApi, "http://127.0.0.1:8081/");
  EXPECT_EQ(s.Heartbeat, "https://hc.example.org/ping/abc");
}

TEST(CheckNotifyOptions, MailGoesToLocalhostByDefaultAndAHeartbeatNeedsNoDestination) {
  TNotifyRun run;
  run.options.Notify = "mailto:root@localhost";
  auto settings = run.Check();
  ASSERT_TRUE(Ok(settings));
  EXPECT_EQ((*settings)->Server.Host, "localhost");
  EXPECT_EQ((*settings)->Server.Port, 25);
  EXPECT_TRUE((*settings)->Server.Loopback);
  EXPECT_EQ((*settings)->From, "");

  TNotifyRun beat;
  beat.options.NotifyHeartbeat = "http://127.0.0.1:9999/beat";
  settings = beat.Check();
  ASSERT_TRUE(Ok(settings));
  ASSERT_TRUE(settings->has_value());
  EXPECT_FALSE((*settings)->Any());
}

// Each refusal: exit 2, one line naming the option and the value, never a secret.
TEST(CheckNotifyOptions, EveryBadValueIsRefusedNamingTheOptionAndTheValue) {
  struct TCase {
    const char* name;
    std::function<void(TNotifyRun&)> set;
    std::string text;
  };
  const TCase cases[] = {
      {"unknown scheme", [](TNotifyRun& r) { r.options.Notify = "slack:#ops"; },
       "not a destination: -notify: \"slack:#ops\""},
      {"bad address", [](TNotifyRun& r) { r.options.Notify = "mailto:root"; },
       "not an e-mail address: -notify: \"mailto:root\""},
      {"bad chat id", [](TNotifyRun& r) { r.options.Notify = "telegram:@ops"; },
       "not a Telegram chat id: -notify: \"telegram:@ops\""},
      {"bad url", [](TNotifyRun& r) { r.options.Notify = "http://a b/"; }, "not a webhook URL: -notify: \"http://a b/\""},
      {"only commas", [](TNotifyRun& r) { r.options.Notify = ", ,"; }, "names no destination: -notify: \", ,\""},
      {"smtp without mail", [](TNotifyRun& r) {
         r.options.Notify = "http://127.0.0.1/";
         r.options.Smtp = "smtp://localhost";
       }, "goes only with -notify mailto:ADDRESS: -smtp: \"smtp://localhost\""},
      {"token file without telegram", [](TNotifyRun& r) {
         r.options.Notify = "mailto:root@localhost";
         r.options.TelegramTokenFile = "/root/t";
       }, "goes only with -notify telegram:CHAT_ID: -telegram-token-file: \"/root/t\""},
      {"ipv6 mail server", [](TNotifyRun& r) {
         r.options.Notify = "mailto:root@localhost";
         r.options.Smtp = "smtp://[::1]:25";
       }, "not a mail server: -smtp: \"smtp://[::1]:25\" (Alertmanager 0.25 cannot reach"},
      {"bad from", [](TNotifyRun& r) {
         r.options.Notify = "mailto:root@localhost";
         r.options.SmtpFrom = "Monitoring <a@b>";
       }, "not an e-mail address: -smtp-from: \"Monitoring <a@b>\""},
      {"login without password", [](TNotifyRun& r) {
         r.options.Notify = "mailto:root@localhost";
         r.options.Smtp = "smtp://me@mail.example.org";
       }, "a login needs its password: -smtp-password-file FILE: -smtp: \"smtp://me@mail.example.org\""},
      {"password without login", [](TNotifyRun& r) {
         r.options.Notify = "mailto:root@localhost";
         r.options.SmtpPasswordFile = "/root/pw";
       }, "goes only with a login in -smtp (smtp://USER@HOST): -smtp-password-file: \"/root/pw\""},
      {"telegram without token", [](TNotifyRun& r) { r.options.Notify = "telegram:5"; },
       "a Telegram destination needs its bot token: -telegram-token-file FILE: -notify: \"telegram:5\""},
      {"bad heartbeat", [](TNotifyRun& r) { r.options.NotifyHeartbeat = "hc.example.org"; },
       "not a webhook URL: -notify-heartbeat: \"hc.example.org\""},
      {"bad telegram api", [](TNotifyRun& r) {
         r.disk.Put("/root/t", "1:a", 0600);
         r.options.Notify = "telegram:5";
         r.options.TelegramTokenFile = "/root/t";
         r.options.TelegramApi = "api.telegram.org";
       }, "not a URL: -telegram-api: \"api.telegram.org\""},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    TNotifyRun run;
    c.set(run);
    const auto settings = run.Check();
    ASSERT_FALSE(settings);
    EXPECT_EQ(ExitCodeOf(settings.error().Kind), ExitCode::BadUsage);
    EXPECT_TRUE(settings.error().Text().starts_with(c.text)) << settings.error().Text();
  }
}

TEST(CheckNotifyOptions, ASecretFileOthersMayReadOrChangeIsRefusedWithItsModeAndNeverShown) {
  struct TCase {
    const char* name;
    std::function<void(platform::TMemoryDisk&)> put;
    std::string text;
  };
  const TCase cases[] = {
      {"readable by others", [](platform::TMemoryDisk& d) { d.Put("/root/pw", "hunter2\n", 0644); },
       "group or others may read or write it: -smtp-password-file: \"/root/pw\" (mode 0644, owner uid 0;"},
      {"in a directory others can write", [](platform::TMemoryDisk& d) {
         d.PutDir("/tmp/drop", 01777);
         d.Put("/tmp/drop/pw", "hunter2\n", 0600);
       }, "lies in a directory that others can change: -smtp-password-file: \"/tmp/drop/pw\" (/tmp/drop: mode 1777"},
      {"empty", [](platform::TMemoryDisk& d) { d.Put("/root/pw", "\n", 0600); },
       "holds no secret: -smtp-password-file: \"/root/pw\""},
      {"two lines", [](platform::TMemoryDisk& d) { d.Put("/root/pw", "hunter2\nhunter3\n", 0600); },
       "holds more than one line: -smtp-password-file: \"/root/pw\""},
      {"a directory", [](platform::TMemoryDisk& d) { d.PutDir("/root/pw", 0700); },
       "not a file: -smtp-password-file: \"/root/pw\""},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    TNotifyRun run;
    c.put(run.disk);
    run.options.Notify = "mailto:root@localhost";
    run.options.Smtp = "smtp://me@localhost";
    run.options.SmtpPasswordFile = c.text.find("/tmp/drop") != std::string::npos ? "/tmp/drop/pw" : "/root/pw";
    const auto settings = run.Check();
    ASSERT_FALSE(settings);
    EXPECT_EQ(ExitCodeOf(settings.error().Kind), ExitCode::BadUsage);
    EXPECT_TRUE(settings.error().Text().starts_with(c.text)) << settings.error().Text();
    EXPECT_EQ(settings.error().Text().find("hunter"), std::string::npos);
  }
  TNotifyRun missing;
  missing.options.Notify = "mailto:root@localhost";
  missing.options.Smtp = "smtp://me@localhost";
  missing.options.SmtpPasswordFile = "/root/nothing";
  EXPECT_EQ(ExitCodeOf(missing.Check().error().Kind), ExitCode::ReadFile);
}

TEST(CheckNotifyOptions, ATokenFileMustHoldATokenOfTelegramsForm) {
  for (const char* token : {"not a token", "123456:AA\"x", "123456:", ":abc"}) {
    SCOPED_TRACE(token);
    TNotifyRun run;
    run.disk.Put("/root/t", token, 0600);
    run.options.Notify = "telegram:5";
    run.options.TelegramTokenFile = "/root/t";
    const auto settings = run.Check();
    ASSERT_FALSE(settings);
    EXPECT_TRUE(FailureText(settings).starts_with("holds no Telegram bot token: -telegram-token-file: \"/root/t\""))
        << FailureText(settings);
    EXPECT_EQ(FailureText(settings).find(token), std::string::npos);
  }
}

TEST(RefuseNotifyOptions, NamesTheFirstOptionGivenWithoutConfiguringPrometheus) {
  TOptions options;
  options.SmtpFrom = "a@b.org";
  options.NotifyHeartbeat = "http://x/";
  EXPECT_EQ(FailureText(RefuseNotifyOptions(options)),
            "goes only with -c p, which configures Prometheus: -smtp-from: \"a@b.org\"");
}

}  // namespace
}  // namespace prometheus
