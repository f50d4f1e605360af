// tavi-monitoring: configures or unconfigures the node exporter, Prometheus and Grafana.
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <iostream>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "logging/logger.h"
#include "platform/commands.h"
#include "platform/http_curl.h"
#include "platform/interrupt.h"
#include "platform/real_disk.h"
#include "platform/run_lock.h"
#include "src/exit_codes.h"
#include "src/notify_test_command.h"
#include "src/option_checks.h"
#include "src/run.h"
#include "src/sections.h"
#include "src/startup.h"
#include "src/status/command.h"
#include "utils/catalog.h"
#include "utils/host.h"
#include "utils/options.h"

namespace {

void AddOptions(utils::TOptionSet& flags, TOptions& options) {
  const TOptions defaults;
  flags.Text("ll", &options.LogLevel, defaults.LogLevel, T("run with log level"));
  flags.Text("c", &options.Configure, "", Tf("run configure (%s)", SectionChoices()));
  flags.Text("u", &options.Unconfigure, "", Tf("run unconfigure (%s)", SectionChoices()));
  // The default is computed on every run; the lookup's error only leaves it empty.
  flags.Text("n", &options.Prometheus.Network, DefaultNetwork(utils::ResolveHostIp().value_or("")),
             T("set the network to search for nodes (default: this host's /24 network; "
               "empty, so nothing is scanned, when the host has no IPv4 address)"));
  flags.Text("p", &options.Prometheus.Port, defaults.Prometheus.Port, T("set the port to search for nodes"));
  flags.Text("f", &options.Prometheus.SettingsFile, "", T("specify a file with settings for searching nodes"));
  flags.Text("shard", &options.Prometheus.Shard, "",
             T("with -c p: this server scrapes only shard K of N servers given the same networks (K/N)"));
  flags.Text("remote-write", &options.Prometheus.RemoteWrite, "",
             T("with -c p: send every sample also to this central store (an http or https URL)"));
  flags.Text("remote-write-user", &options.Prometheus.RemoteWriteUser, "",
             T("with -remote-write: the user of the store's basic authentication"));
  flags.Text("remote-write-password-file", &options.Prometheus.RemoteWritePasswordFile, "",
             T("with -remote-write-user: a file of root's alone that holds the password"));
  flags.Text("datasource", &options.Grafana.Datasource, "",
             T("with -c g: the URL of Grafana's data source, any Prometheus-compatible query URL"));
  flags.Bool("version", &options.Version, false, T("print version info"));
  flags.Bool("diff", &options.Diff, false, T("show what -c/-u would change; change nothing"));
  flags.Text("wait", &options.Wait, defaults.Wait,
             T("how long a started unit may take to come up (default 10s), or -notify-test waits for the "
               "verdicts (default 60s)"));
  flags.Text("settle", &options.Settle, defaults.Settle, T("how long a started unit must then stay up"));
  flags.Text("lock-wait", &options.LockWait, defaults.LockWait, T("how long to wait for another run to end"));
  flags.Bool("status", &options.Status, false, T("report whether the monitoring stack works; change nothing"));
  flags.Text("o", &options.Output, "text", T("the form of the -status report: text or json"));
  prometheus::TOptions& p = options.Prometheus;
  flags.Text("notify", &p.Notify, "",
             T("with -c p: where alerts go, a comma-separated list of mailto:ADDRESS, http(s):// URLs and "
               "telegram:CHAT_ID"));
  flags.Text("smtp", &p.Smtp, "", T("the mail server of mailto: destinations: smtp://[USER@]HOST[:PORT] "
                                    "(default smtp://localhost:25)"));
  flags.Text("smtp-from", &p.SmtpFrom, "", T("the sender of the mails (default alertmanager@ and this host's name)"));
  flags.Text("smtp-password-file", &p.SmtpPasswordFile, "", T("a file of root's alone with the password of -smtp's USER"));
  flags.Text("telegram-token-file", &p.TelegramTokenFile, "", T("a file of root's alone with the Telegram bot's token"));
  flags.Text("telegram-api", &p.TelegramApi, "", T("the Telegram bot API's URL (default Telegram's own)"));
  flags.Text("notify-heartbeat", &p.NotifyHeartbeat, "",
             T("with -c p: the webhook URL of a dead-man's switch that gets the always-firing Watchdog alert"));
  flags.Bool("notify-test", &options.NotifyTest, false,
             T("send a test notification to every destination and wait for the verdicts; change nothing"));
}

// The command line read into options; the exit status where the program ends with it (-h, a
// word that is no option, -version), before any run starts.
std::optional<int> ReadCommandLine(int argc, char** argv, const std::string& invocation, TOptions& options) {
  utils::TOptionSet flags(invocation);
  AddOptions(flags, options);
  std::string complaint;
  std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
  switch (flags.Parse(args, complaint)) {
    case utils::TOptionSet::Result::Ok: break;
    case utils::TOptionSet::Result::Help: std::cerr << complaint; return 0;
    case utils::TOptionSet::Result::Bad: std::cerr << complaint; return 2;
  }
  if (options.Version) {
    std::cout << VersionBanner(ProgramName(invocation), TAVI_VERSION) << "\n";
    return 0;
  }
  return std::nullopt;
}

// The run's log lines go to the terminal at level; under -diff, -status (-o is its option) and
// -notify-test standard output carries only the report, so they go to standard error.
void SetUpLogging(const std::string& level, const TOptions& options) {
  static logging::TLogSettings settings;
  settings.Verbose = true;
  settings.LogLevel = level;
  settings.Fd = -1;
  settings.TermFd = options.Diff || options.Status || options.NotifyTest || options.Output != "text" ? 2 : 1;
  logging::New(settings);
}

// One run at a time, -diff included: it reads what a real run would change. The lock, held
// while it lives, or the failure that ends the run (an interrupted wait ends as interrupted,
// as EndRun makes every failure of an interrupted run).
platform::TResult<platform::TRunLock> TakeLock(std::chrono::milliseconds wait) {
  return platform::TakeRunLock(
      platform::kRunLock, wait,
      [](const std::string& holder) {
        logging::Alert({std::nullopt, "info", holder.empty() ? T("waiting for another run to end")
                                                             : Tf("waiting for the run of process %s to end", holder)});
      },
      [] { return platform::Interruption() != 0; });
}

}  // namespace

int main(int argc, char** argv) {
  // A closed output pipe or a file-size limit turns into failed writes that the run reports (or,
  // for log lines, drops) instead of killing it half way; outside commands get both back.
  std::signal(SIGPIPE, SIG_IGN);
  std::signal(SIGXFSZ, SIG_IGN);

  const std::string invocation = argc > 0 ? argv[0] : "tavi-monitoring";
  // Set up before the options, so that their help texts come in the user's language too.
  utils::SetupCatalog("/usr/share/locale", Language(std::getenv("LANG")), LastComponent(invocation));

  TOptions options;
  if (const std::optional<int> status = ReadCommandLine(argc, argv, invocation, options)) return *status;

  // A refused -status goes on to the option checks below, which log the refusal as every other.
  if (options.Status && CheckStatusOptions(options))
    return status::StatusCommand(options, std::getenv("TAVI_STATUS_TIMEOUTS"));
  if (options.NotifyTest && !options.Status) {
    SetUpLogging(LogLevelName(options.LogLevel).value_or(TOptions().LogLevel), options);
    platform::CatchInterrupts();
    return NotifyTestCommand(options);
  }

  platform::TRealDisk disk;
  platform::TChangeSet changes(disk, platform::Backups::Kept);
  const platform::TResult<TRunPlan> plan = CheckOptions(options, disk);
  // A rejected option is logged at the default threshold: a bad -ll names no threshold.
  SetUpLogging(plan ? plan->LogLevel : TOptions().LogLevel, options);
  if (!plan) return EndRun(platform::Fail(plan.error()), changes);

  // From here on an interrupted run stops its command and removes its temporaries; before, it
  // has nothing to remove.
  platform::CatchInterrupts();
  const platform::TResult<platform::TRunLock> lock = TakeLock(plan->LockWait);
  if (!lock) return EndRun(platform::Fail(lock.error()), changes);

  platform::TChangeSet scratch(disk);
  platform::TRealCommands commands;
  // The reload confirmation asks Prometheus as curl --max-time 2 did: two seconds in all.
  platform::TCurlHttp http({.Connect = std::chrono::seconds(2), .Total = std::chrono::seconds(2)});
  const TRunResult result =
      Run(*plan, Title(), {changes, commands, http, plan->Timing}, {scratch, commands, http, plan->Timing});
  std::cout << result.Report << std::flush;
  return result.ExitStatus;
}
