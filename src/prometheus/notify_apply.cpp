#include "src/prometheus/notify_apply.h"

#include <algorithm>
#include <cstdio>

#include "logging/logger.h"
#include "platform/services.h"
#include "src/prometheus/alertmanager.h"
#include "src/prometheus/alertmanager_config.h"
#include "src/prometheus/alertmanager_reload.h"
#include "src/prometheus/alertmanager_routing.h"
#include "src/prometheus/config_layout.h"
#include "src/prometheus/tools.h"
#include "utils/catalog.h"
#include "utils/path.h"
#include "utils/text.h"

namespace prometheus {

using platform::ErrorKind;
using platform::TResult;

namespace {

// Alertmanager's user reads what holds a secret through its group; no one else does.
constexpr char kSecretOwner[] = "root:prometheus";
constexpr mode_t kSecretMode = 0640;
// A bot token's form, for amtool's check of a -diff run.
constexpr char kPlaceholderToken[] = "0:tavi-monitoring-placeholder";

TResult<> Run(platform::TPlatform& host, const std::vector<std::string>& argv, const std::string& path) {
  return host.Commands.Action({argv}).As(ErrorKind::WriteFile, T("making file"), path);
}

// The group id of name in /etc/group, or nothing.
std::optional<gid_t> GroupId(platform::TDisk& disk, const std::string& name) {
  const auto text = disk.Read("/etc/group");
  if (!text) return std::nullopt;
  for (const std::string& line : utils::NonEmptyLines(*text)) {
    if (!line.starts_with(name + ":")) continue;
    const size_t id = line.find(':', name.size() + 1);
    if (id == std::string::npos) return std::nullopt;
    try {
      return static_cast<gid_t>(std::stoul(line.substr(id + 1)));
    } catch (...) {
      return std::nullopt;
    }
  }
  return std::nullopt;
}

// path (where it is a file) made root:prometheus 0640 before a secret goes into it: the staged
// copy of a file takes its owner and mode, so the secret is never readable by others.
TResult<> Guard(platform::TPlatform& host, const std::string& path) {
  const auto st = host.Changes.Stat(path);
  if (!st || st->Type != platform::Kind::File) return {};
  if ((st->Mode & 07777) != kSecretMode) TRY(Run(host, {"chmod", "0640", path}, path));
  if (st->Owner == 0 && GroupId(host.Changes, "prometheus") == st->Group) return {};
  return Run(host, {"chown", kSecretOwner, path}, path);
}

// The comment that keeps the owner and mode a file of the administrator's had before the tool
// put a bot token in it: the one the file holds already, else the file's own.
std::string OwnerNoteFor(platform::TPlatform& host, const std::string& path, const std::string& text) {
  if (const auto before = ReadOwnerNote(text)) return OwnerNote(before->Uid, before->Gid, before->Mode);
  const auto st = host.Changes.Stat(path);
  if (!st || st->Type != platform::Kind::File) return "";
  return OwnerNote(st->Owner, st->Group, st->Mode);
}

TReceiverContext Context(platform::TPlatform& host, const TNotifyPlan& plan, const TNotifySettings& s,
                         const std::string& grafana, bool own) {
  TReceiverContext context{s.HostName, s.Server.User.empty() ? "" : plan.PasswordFile, grafana, "", T};
  if (!s.TelegramChats.empty() && !own) context.OwnerNote = OwnerNoteFor(host, plan.Site.ConfigFile, plan.Previous);
  return context;
}

// The next text: the tool's own file in place of the package's example (or of an earlier own
// file), else the administrator's with the tool's part.
TResult<std::string> NextText(platform::TPlatform& host, TNotifyPlan& plan, const TNotifySettings& s,
                              const std::string& grafana, bool present) {
  const std::string& file = plan.Site.ConfigFile;
  const bool example = present && IsPackageExample(plan.Previous);
  if (!present || example || IsOwnConfig(plan.Previous)) {
    if (example) plan.Keep = plan.Previous;
    return OwnConfigText(s, Context(host, plan, s, grafana, true), plan.Kept);
  }
  const TToolPart part{ReceiverItems(s, Context(host, plan, s, grafana, false)), RouteItems()};
  return WithToolPart(plan.Previous, part).As(ErrorKind::WriteFile, T("making file"), file);
}

// The plan's bearings: Alertmanager's files, and its configuration as it is.
TResult<bool> Locate(platform::TPlatform& host, TNotifyPlan& plan, const TAlertmanagerSite& site) {
  plan.Installed = true;
  plan.Site = site;
  const std::string& file = plan.Site.ConfigFile;
  plan.PasswordFile = utils::ParentDir(file) + "/" + kPasswordFileName;
  plan.Kept = std::string(platform::kBackupRoot) + file + ".package-example";
  TRY_VALUE(const std::optional<std::string> text,
            platform::ReadIfPresent(host.Changes, file).As(ErrorKind::ReadFile, T("read file"), file));
  plan.Previous = text.value_or("");
  plan.Next = plan.Previous;
  return text.has_value();
}

// The secrets of text that Alertmanager's log may show.
std::vector<std::string> SecretsOf(const std::string& text) {
  const auto root = Parse(text);
  return root ? LoggedSecrets(*root) : std::vector<std::string>{};
}

// What is staged for amtool and put in place: next itself, but under -diff, where the file is
// not made Alertmanager's group's first, a placeholder of the token's form stands for a token
// that the file does not hold yet (amtool checks the form; the staged copy is a real file).
std::string StagedText(platform::TPlatform& host, const TNotifyPlan& plan) {
  std::string text = plan.Next;
  if (host.Commands.Acts()) return text;
  const std::vector<std::string> old = SecretsOf(plan.Previous);
  for (const std::string& secret : SecretsOf(plan.Next)) {
    if (std::find(old.begin(), old.end(), secret) != old.end()) continue;
    for (size_t at = text.find(secret); at != std::string::npos; at = text.find(secret, at + 1))
      text.replace(at, secret.size(), kPlaceholderToken);
  }
  host.Changes.Conceal(kPlaceholderToken, "<secret>");
  return text;
}

// A changed text staged and checked by amtool; -diff shows its secrets concealed. A file that is
// to hold a secret is made root:prometheus 0640 first (made so, where there was none).
TResult<> StageNext(platform::TPlatform& host, TStagedFiles& files, TNotifyPlan& plan, bool present) {
  plan.Changed = plan.Next != plan.Previous;
  if (!plan.Changed) return {};
  for (const std::string& secret : SecretsOf(plan.Previous)) host.Changes.Conceal(secret, "<earlier secret>");
  for (const std::string& secret : SecretsOf(plan.Next)) host.Changes.Conceal(secret, "<secret>");
  const std::string& file = plan.Site.ConfigFile;
  if (plan.Secret && !present) {
    platform::TWriteOptions options;
    options.NewMode = kSecretMode;
    TRY(host.Changes.Write(file, "", options).As(ErrorKind::WriteFile, T("making file"), file));
  }
  if (plan.Secret) TRY(Guard(host, file));
  TRY(files.Stage(file, StagedText(host, plan)));
  return files.Check(file, AlertmanagerCheck());
}

// The password's copy: written without a line end (Alertmanager sends what the file holds),
// readable by Alertmanager's group alone from its first byte on.
TResult<> WritePassword(platform::TPlatform& host, const std::string& path, const std::string& password) {
  host.Changes.ShowAs(path, Tf("would write the SMTP password to %s (not shown)", path));
  TRY(Guard(host, path));
  platform::TWriteOptions options;
  options.NewMode = kSecretMode;
  TRY(host.Changes.Write(path, password, options).As(ErrorKind::WriteFile, T("making file"), path));
  // A new file's mode is the umask's too, and its group root's.
  return Guard(host, path);
}

TResult<> PlaceFiles(platform::TPlatform& host, TStagedFiles& files, const TNotifyPlan& plan) {
  if (plan.Keep) {
    host.Changes.ShowAs(plan.Kept, Tf("would keep the package's example as %s", plan.Kept));
    TRY(host.Changes.MakePrivateDir(platform::kBackupRoot).As(ErrorKind::MakeDir, T("making directory"), platform::kBackupRoot));
    TRY(host.Changes.MakeDirs(utils::ParentDir(plan.Kept), 0700).As(ErrorKind::MakeDir, T("making directory"), plan.Kept));
    platform::TWriteOptions options = platform::WithoutBackup();
    options.NewMode = 0600;
    TRY(host.Changes.Write(plan.Kept, *plan.Keep, options).As(ErrorKind::WriteFile, T("making file"), plan.Kept));
  }
  if (plan.Password) TRY(WritePassword(host, plan.PasswordFile, *plan.Password));
  if (plan.Changed) TRY(files.Replace(plan.Site.ConfigFile));
  if (plan.GiveBack) {
    const std::string& file = plan.Site.ConfigFile;
    TRY(Run(host, {"chown", std::to_string(plan.GiveBack->Uid) + ":" + std::to_string(plan.GiveBack->Gid), file}, file));
    char mode[8];
    std::snprintf(mode, sizeof mode, "%04o", plan.GiveBack->Mode & 07777);
    TRY(Run(host, {"chmod", mode, file}, file));
  }
  return {};
}

// Once Alertmanager runs the new file: what it no longer names goes.
TResult<> Tidy(platform::TPlatform& host, const TNotifyPlan& plan) {
  if (!plan.Password && plan.Next.find(plan.PasswordFile) == std::string::npos)
    TRY(host.Changes.RemoveAll(plan.PasswordFile).As(ErrorKind::RemoveFile, T("remove file"), plan.PasswordFile));
  if (plan.DropKept)
    TRY(host.Changes.RemoveAll(plan.Kept, platform::WithoutBackup()).As(ErrorKind::RemoveFile, T("remove file"), plan.Kept));
  return {};
}

}  // namespace

TResult<TNotifyPlan> PlanNotifications(platform::TPlatform& host, TStagedFiles& files, const TAlertmanagerPlan& am,
                                       const std::optional<TNotifySettings>& settings, const std::string& grafana) {
  TNotifyPlan plan;
  if (!am.Wired) {
    if (!settings) return plan;
    if (am.Start.Unit.Masked())
      return platform::Fail({ErrorKind::Command, T("Alertmanager is masked"), am.Start.Unit.Fragment,
                             T("it sends the notifications of -notify: systemctl unmask prometheus-alertmanager")});
    return platform::Fail({ErrorKind::Command, T("Alertmanager is not installed"), "-notify",
                           T("it sends the notifications: apt install prometheus-alertmanager")});
  }
  TRY_VALUE(const bool present, Locate(host, plan, SiteOf(am.Start)));
  plan.Heartbeat = HasToolRoutes(plan.Previous);
  if (!settings) return plan;
  TRY_VALUE(plan.Next, NextText(host, plan, *settings, grafana, present));
  plan.Heartbeat = true;
  plan.Secret = !settings->TelegramChats.empty();
  if (!settings->Server.User.empty()) plan.Password = settings->Password;
  TRY(StageNext(host, files, plan, present));
  return plan;
}

TResult<TNotifyPlan> PlanNotificationsRemoval(platform::TPlatform& host, TStagedFiles& files) {
  TNotifyPlan plan;
  if (!AlertmanagerUnitInstalled(host.Changes)) return plan;
  TRY_VALUE(const TAlertmanagerSite site, FindAlertmanager(host.Changes, host.Commands));
  TRY_VALUE(const bool present, Locate(host, plan, site));
  if (!present) return plan;
  const std::string& file = plan.Site.ConfigFile;
  if (IsOwnConfig(plan.Previous)) {
    TRY_VALUE(const std::optional<std::string> kept,
              platform::ReadIfPresent(host.Changes, plan.Kept).As(ErrorKind::ReadFile, T("read file"), plan.Kept));
    if (!kept) {
      logging::Alert({std::nullopt, "warn", Tf("the package's example is not kept in %s: the tool's file stays", plan.Kept) +
                                                ": " + file});
      return plan;
    }
    plan.Next = *kept;
    plan.DropKept = true;
    plan.GiveBack = TOwnerBefore{0, 0, 0644};  // as the package installs it
  } else {
    TRY_VALUE(plan.Next, WithoutToolPart(plan.Previous).As(ErrorKind::WriteFile, T("making file"), file));
    plan.GiveBack = ReadOwnerNote(plan.Previous);
  }
  TRY(StageNext(host, files, plan, present));
  if (!plan.Changed) plan.GiveBack.reset();
  return plan;
}

TResult<> PutNotificationsInPlace(platform::TPlatform& host, TStagedFiles& files, TNotifyPlan& plan) {
  if (!plan.Installed) return {};
  TResult<> placed = PlaceFiles(host, files, plan);
  if (placed && plan.Changed) {
    plan.Loaded = platform::IsActive(host.Commands, kAlertmanagerUnit);
    if (plan.Loaded) placed = LoadAlertmanagerConfig(host, plan.Site.Url, plan.Next);
  }
  if (placed) return Tidy(host, plan);
  if (!plan.Changed) return placed;
  if (const TResult<> back = files.RollBack(); !back) placed.error().Details.push_back(back.error().Text());
  TakeBackNotifications(host, plan, placed.error());
  return placed;
}

void TakeBackNotifications(platform::TPlatform& host, const TNotifyPlan& plan, platform::TError& failure) {
  // A running Alertmanager that took the file (or died of it) takes the old one, or starts on it.
  if (!plan.Installed || !plan.Changed || !plan.Loaded) return;
  if (const TResult<> back = LoadAlertmanagerConfig(host, plan.Site.Url, plan.Previous); !back) {
    failure.Details.push_back(back.error().Text());
  } else {
    failure.Details.push_back(T("Alertmanager runs its previous configuration") + ": " + plan.Site.ConfigFile);
  }
}

}  // namespace prometheus
