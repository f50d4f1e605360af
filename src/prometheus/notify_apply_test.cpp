#include "src/prometheus/notify_apply.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "src/exit_codes.h"
#include "src/prometheus/alertmanager_config.h"
#include "src/prometheus/alertmanager_counters.h"
#include "src/prometheus/alertmanager_start.h"
#include "platform/preview/commands.h"
#include "platform/preview/journal.h"
#include "testing/fake_host.h"
#include "testing/fixture_text.h"
#include "testing/results.h"

namespace prometheus {
namespace {

using platform::FailureText;
using platform::Ok;
using Strings = std::vector<std::string>;

const std::string kConf = "/etc/prometheus/alertmanager.yml";
const std::string kPassword = "/etc/prometheus/tavi-monitoring-smtp-password";
const std::string kKept = "/var/backups/tavi-monitoring/etc/prometheus/alertmanager.yml.package-example";
const std::string kAdmin = "route:\n  receiver: admin\nreceivers:\n  - name: admin\n";

std::string PackageExample() { return ::testing::FixtureText("alertmanager.yml.debian"); }

TNotifySettings Mail(const std::string& user = "") {
  TNotifySettings s;
  s.Mail = {"root@localhost"};
  s.HostName = "testhost";
  if (!user.empty()) {
    s.Server.User = user;
    s.Password = "pw-secret";
  }
  return s;
}

// Debian's Alertmanager, running and able to reload, whose metrics tell the hash of the file it
// runs once a reload made it read the file again (or whether it refused the file).
struct TAlertmanagerHost : platform::TFakeHost {
  explicit TAlertmanagerHost(const std::string& config) {
    disk.Put("/lib/systemd/system/prometheus-alertmanager.service",
             "[Service]\nEnvironmentFile=/etc/default/prometheus-alertmanager\n"
             "ExecStart=/usr/bin/prometheus-alertmanager $ARGS\nExecReload=/bin/kill -HUP $MAINPID\n");
    disk.Put("/etc/default/prometheus-alertmanager",
             "ARGS=\"--cluster.listen-address= --web.listen-address=127.0.0.1:9093\"\n");
    disk.Put(kConf, config);
    disk.Put("/etc/group", "root:x:0:\nprometheus:x:107:\n");
    commands.Install("amtool");
    systemd.Add("prometheus-alertmanager", true, true);
    systemd.Reloadable("prometheus-alertmanager");
    commands.On("amtool check-config", [this](const platform::TCommand& command) {
      checked.push_back(disk.Get(command.Argv.at(2)).value_or("(none)"));
      if (amtoolRefuses) return platform::TOutcome{"  FAILED: undefined receiver", "exit status 1"};
      return platform::TOutcome{"  SUCCESS"};
    });
    loaded = ConfigHash(config);
    http.On("http://127.0.0.1:9093/metrics", [this]() -> platform::TResult<platform::THttpResponse> {
      const auto reloads = std::count(commands.Actions().begin(), commands.Actions().end(),
                                      "systemctl reload prometheus-alertmanager");
      if (reloads > seenReloads) {
        seenReloads = reloads;
        if (!refusesReload) loaded = ConfigHash(disk.Get(kConf).value_or(""));
        lastGood = !refusesReload;
      }
      char hash[64];
      std::snprintf(hash, sizeof hash, "%.14e", loaded);
      return platform::THttpResponse{200, std::string("alertmanager_config_hash ") + hash +
                                              "\nalertmanager_config_last_reload_successful " + (lastGood ? "1" : "0") + "\n"};
    });
  }
  // Alertmanager wired as its start line runs it.
  TAlertmanagerPlan Wired() {
    TAlertmanagerPlan am;
    am.Wired = true;
    am.Start = ReadAlertmanagerStart(changes, commands).value();
    return am;
  }
  platform::TResult<TNotifyPlan> Plan(const std::optional<TNotifySettings>& settings) {
    return PlanNotifications(host, files, Wired(), settings, "");
  }
  platform::TResult<> Configure(const std::optional<TNotifySettings>& settings) {
    TRY_VALUE(TNotifyPlan plan, Plan(settings));
    return PutNotificationsInPlace(host, files, plan);
  }
  platform::TResult<> Unconfigure() {
    TRY_VALUE(TNotifyPlan plan, PlanNotificationsRemoval(host, files));
    return PutNotificationsInPlace(host, files, plan);
  }
  Strings Actions() const { return commands.Actions(); }

  TStagedFiles files{host};
  Strings checked;
  bool amtoolRefuses = false, refusesReload = false, lastGood = true;
  double loaded = 0;
  long seenReloads = 0;
};

TEST(Notifications, ThePackagesExampleIsReplacedKeptAndPutBackByteForByte) {
  const std::string example = PackageExample();
  TAlertmanagerHost am(example);
  ASSERT_TRUE(Ok(am.Configure(Mail())));
  const std::string own = am.disk.Get(kConf).value_or("");
  EXPECT_TRUE(IsOwnConfig(own));
  EXPECT_EQ(am.disk.Get(kKept), example);
  EXPECT_EQ(am.disk.ModeOf(kKept) & 0777, 0600u);
  EXPECT_EQ(am.checked, Strings{own});  // amtool saw exactly what went in place
  EXPECT_EQ(am.Actions(), Strings{"systemctl reload prometheus-alertmanager"});
  EXPECT_EQ(am.loaded, ConfigHash(own));

  // A second run with the same options changes nothing and reloads nothing.
  TAlertmanagerHost again(own);
  again.disk.Put(kKept, example, 0600);
  ASSERT_TRUE(Ok(again.Configure(Mail())));
  EXPECT_EQ(again.disk.Get(kConf), own);
  EXPECT_TRUE(again.Actions().empty());

  // -u p puts the example back as the package installs it, and its copy goes.
  ASSERT_TRUE(Ok(again.Unconfigure()));
  EXPECT_EQ(again.disk.Get(kConf), example);
  EXPECT_FALSE(again.disk.Get(kKept));
  EXPECT_EQ(again.Actions(), (Strings{"chown 0:0 " + kConf, "chmod 0644 " + kConf,
                                      "systemctl reload prometheus-alertmanager"}));
}

TEST(Notifications, WithoutNotifyNothingOfAlertmanagersChangesAndEarlierDestinationsStay) {
  TAlertmanagerHost am(kAdmin);
  const auto plan = am.Plan(std::nullopt);
  ASSERT_TRUE(Ok(plan));
  EXPECT_FALSE(plan->Changed);
  EXPECT_FALSE(plan->Heartbeat);  // no route keeps the watchdog from the administrator's receivers
  ASSERT_TRUE(Ok(am.Configure(Mail())));
  const std::string withTool = am.disk.Get(kConf).value_or("");
  EXPECT_TRUE(withTool.starts_with(kAdmin.substr(0, kAdmin.find("receivers:"))));
  TAlertmanagerHost later(withTool);
  const auto kept = later.Plan(std::nullopt);
  ASSERT_TRUE(Ok(kept));
  EXPECT_FALSE(kept->Changed);
  EXPECT_TRUE(kept->Heartbeat);
  ASSERT_TRUE(Ok(later.Unconfigure()));
  EXPECT_EQ(later.disk.Get(kConf), kAdmin);
}

TEST(Notifications, TheSmtpPasswordGoesIntoAFileOfItsOwnReadableByAlertmanagersGroupAlone) {
  TAlertmanagerHost am(kAdmin);
  ASSERT_TRUE(Ok(am.Configure(Mail("alerts@example.org"))));
  EXPECT_EQ(am.disk.Get(kPassword), "pw-secret");
  EXPECT_EQ(am.disk.ModeOf(kPassword) & 0777, 0640u);
  const Strings actions = am.Actions();
  EXPECT_NE(std::find(actions.begin(), actions.end(), "chown root:prometheus " + kPassword), actions.end());
  const std::string text = am.disk.Get(kConf).value_or("");
  EXPECT_EQ(text.find("pw-secret"), std::string::npos);
  EXPECT_NE(text.find("auth_password_file: \"" + kPassword + "\""), std::string::npos);
  // Taken out with the rest.
  TAlertmanagerHost later(text);
  later.disk.Put(kPassword, "pw-secret", 0640);
  ASSERT_TRUE(Ok(later.Unconfigure()));
  EXPECT_FALSE(later.disk.Get(kPassword));
  EXPECT_EQ(later.disk.Get(kConf), kAdmin);
}

TEST(Notifications, ABotTokenMakesTheFileAlertmanagersGroupsAndMinusUGivesBackItsOwnerAndMode) {
  TAlertmanagerHost am(kAdmin);
  TNotifySettings s;
  s.TelegramChats = {-100123};
  s.TelegramToken = "123:abc";
  s.HostName = "testhost";
  ASSERT_TRUE(Ok(am.Configure(s)));
  const Strings actions = am.Actions();
  // Guarded before the token is written: the staged copy takes the file's owner and mode.
  ASSERT_GE(actions.size(), 2u);
  EXPECT_EQ(actions[0], "chmod 0640 " + kConf);
  EXPECT_EQ(actions[1], "chown root:prometheus " + kConf);
  const std::string text = am.disk.Get(kConf).value_or("");
  EXPECT_NE(text.find("# tavi-monitoring found this file as 0:0 0644"), std::string::npos) << text;
  TAlertmanagerHost later(text);
  ASSERT_TRUE(Ok(later.Unconfigure()));
  EXPECT_EQ(later.disk.Get(kConf), kAdmin);
  EXPECT_EQ(later.Actions(), (Strings{"chown 0:0 " + kConf, "chmod 0644 " + kConf,
                                      "systemctl reload prometheus-alertmanager"}));
}

// Under -diff the file is not made Alertmanager's group's first: the copy amtool checks, a real
// file beside the configuration, holds a placeholder of the token's form, never the token.
TEST(Notifications, DiffNeverWritesTheTokenToTheDisk) {
  TAlertmanagerHost am(kAdmin);
  platform::TPreviewJournal journal;
  platform::TPreviewCommands preview(am.commands, journal);
  platform::TPlatform host{am.changes, preview, am.http, platform::TFakeSystemd::QuickTiming()};
  TStagedFiles files(host);
  TNotifySettings s;
  s.TelegramChats = {5};
  s.TelegramToken = "123:abc";
  s.HostName = "testhost";
  const auto plan = PlanNotifications(host, files, am.Wired(), s, "");
  ASSERT_TRUE(Ok(plan));
  ASSERT_EQ(am.checked.size(), 1u);
  EXPECT_EQ(am.checked[0].find("123:abc"), std::string::npos);
  EXPECT_NE(am.checked[0].find("bot_token: \"0:tavi-monitoring-placeholder\""), std::string::npos) << am.checked[0];
  EXPECT_TRUE(am.Actions().empty());
}

TEST(Notifications, ARefusedConfigurationChangesNothing) {
  TAlertmanagerHost refused(kAdmin);
  refused.amtoolRefuses = true;
  const auto plan = refused.Plan(Mail());
  ASSERT_FALSE(plan);
  EXPECT_EQ(ExitCodeOf(plan.error().Kind), ExitCode::Command);
  EXPECT_EQ(refused.disk.Get(kConf), kAdmin);
  EXPECT_TRUE(refused.Actions().empty());

  TAlertmanagerHost flow("{route: {receiver: admin}, receivers: [{name: admin}]}\n");
  const auto unextendable = flow.Plan(Mail());
  ASSERT_FALSE(unextendable);
  EXPECT_EQ(ExitCodeOf(unextendable.error().Kind), ExitCode::WriteFile);
  EXPECT_TRUE(FailureText(unextendable).starts_with("making file: " + kConf)) << FailureText(unextendable);
  EXPECT_TRUE(flow.checked.empty());
}

TEST(Notifications, AFileAlertmanagerRefusesToLoadGoesBackAndAlertmanagerTakesTheOldOne) {
  TAlertmanagerHost am(kAdmin);
  am.refusesReload = true;
  const auto put = am.Configure(Mail());
  ASSERT_FALSE(put);
  EXPECT_EQ(ExitCodeOf(put.error().Kind), ExitCode::Command);
  EXPECT_EQ(am.disk.Get(kConf), kAdmin);
  const Strings actions = am.Actions();
  EXPECT_EQ(std::count(actions.begin(), actions.end(), "systemctl reload prometheus-alertmanager"), 2);
}

TEST(Notifications, NotifyWithoutAlertmanagerOrWithAMaskedOneIsExit21AndWithoutNotifyNothing) {
  platform::TFakeHost bare;
  TStagedFiles files(bare.host);
  const auto plan = PlanNotifications(bare.host, files, {}, Mail(), "");
  ASSERT_FALSE(plan);
  EXPECT_TRUE(FailureText(plan).starts_with("Alertmanager is not installed: -notify")) << FailureText(plan);
  const auto none = PlanNotifications(bare.host, files, {}, std::nullopt, "");
  ASSERT_TRUE(Ok(none));
  EXPECT_FALSE(none->Installed);

  TAlertmanagerPlan masked;
  masked.Start.Unit.LoadState = "masked";
  masked.Start.Unit.Fragment = "/etc/systemd/system/prometheus-alertmanager.service";
  const auto refused = PlanNotifications(bare.host, files, masked, Mail(), "");
  EXPECT_TRUE(FailureText(refused).starts_with("Alertmanager is masked: /etc/systemd/system/")) << FailureText(refused);
  EXPECT_TRUE(bare.commands.Actions().empty());
}

}  // namespace
}  // namespace prometheus
